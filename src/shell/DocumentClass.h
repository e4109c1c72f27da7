#pragma once
#include <memory>

#include "platform/display/DisplayObject.h"
#include "platform/display/DisplayObjectContainer.h"
#include "shell/Main.h"

// The document object: the outermost game class, built once at start-up.
class DocumentClass : public Main {
public:
    explicit DocumentClass(Key key) : Main(key) {}
    static std::shared_ptr<DocumentClass> create() { return std::make_shared<DocumentClass>(Key{}); }
};

// Builds the document object: adds it to the container chosen at start-up
// (so the stage is reachable while the game is built), runs the game's
// construction with its overridable hooks, then sends "addedToStage" to it.
std::shared_ptr<DocumentClass> createDocumentClass(platform::DisplayObjectContainer& current);
