/*
 * Builds a test shape drawing of a filled square, for the rasterise-ahead tests. The square is six
 * commands: a fill start, four outline points, and a fill end. They are held in one shared vector
 * that the drawing's callback captures, so each rasterisation replays the same commands through
 * the renderer, with the matrix and warp it is handed. Pictures the drawing makes count against
 * the given budget.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/anim/AnimateSymbols.h"
#include "platform/anim/PictureBudget.h"
#include "platform/anim/ShapeDrawing.h"

namespace testsupport {

// A filled square from (0, 0) to (side, side), in `rgb` when given, drawn
// through whatever matrix it is shown at; its pictures count against `budget`.
inline std::shared_ptr<platform::ShapeDrawing> squareDrawing(std::shared_ptr<platform::PictureBudget> budget,
                                                             double side = 10,
                                                             std::optional<std::uint32_t> rgb = std::nullopt) {
    using platform::ShapeCommand;
    // Puts x and y into v[0] and v[1]. Only BeginFill takes the colour, and only when rgb is
    // given; otherwise the command keeps its default colour.
    auto op = [&](ShapeCommand::Op o, double x = 0, double y = 0) {
        ShapeCommand c;
        c.op = o;
        c.v[0] = x;
        c.v[1] = y;
        if (o == ShapeCommand::Op::BeginFill && rgb) c.color = *rgb;
        return c;
    };
    // For side 10 the corners run (0,0), (10,0), (10,10), (0,10); EndFill closes the path back to
    // the start.
    auto commands = std::make_shared<std::vector<ShapeCommand>>(std::vector<ShapeCommand>{
        op(ShapeCommand::Op::BeginFill), op(ShapeCommand::Op::MoveTo, 0, 0), op(ShapeCommand::Op::LineTo, side, 0),
        op(ShapeCommand::Op::LineTo, side, side), op(ShapeCommand::Op::LineTo, 0, side),
        op(ShapeCommand::Op::EndFill)});
    // The image lookup is left empty, since the square draws no images.
    return std::make_shared<platform::ShapeDrawing>(
        [commands](platform::ShapeRenderer& r, const platform::Matrix& m, const platform::ShapeWarp* warp) {
            r.drawShape(*commands, m, warp);
        },
        platform::ShapeRenderer::ImageLookup{}, std::move(budget));
}

}  // namespace testsupport
