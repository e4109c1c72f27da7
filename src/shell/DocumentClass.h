#pragma once
#include <memory>

#include "platform/display/DisplayObject.h"

// The document object: the outermost game class. `create` adds it to the
// container chosen at start-up, then builds the game (the controller's
// construction runs its overridable hooks), then sends "addedToStage".
class DocumentClass;
std::shared_ptr<DocumentClass> createDocumentClass(platform::DisplayObjectContainer& current);
