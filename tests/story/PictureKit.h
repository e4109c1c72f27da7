#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/app/Harness.h"
#include "shell/MorunaNovel.h"
#include "support/PictureFixtures.h"
#include "support/TempWorkDir.h"

// A controller with nothing but its defaults, in a fresh working folder: the
// picture slots, the sequence player and the decoration layers only ask it
// for pictures, paths and the design size. Reports reaching it with ids it
// does not know change nothing.
class BareController {
public:
    explicit BareController(int designWidth = 800, int designHeight = 600) {
        game = MorunaNovel::create();
        game->new_settingInfo();
        game->basic_width = designWidth;
        game->basic_height = designHeight;
    }

    // A one-colour PNG at a path of the working folder.
    static void picture(const std::string& path, int width, int height, std::uint32_t argb) {
        TempWorkDir::write(path, fixtures::solidPng(width, height, argb));
    }

    // n loop updates, one frame apart: a timer of 10 ms ticks once in each.
    void updates(int n) {
        for (int i = 0; i < n; ++i) h.advance(h.frameInterval());
    }

    TempWorkDir work;
    platform::Harness h;
    std::shared_ptr<MorunaNovel> game;
};
