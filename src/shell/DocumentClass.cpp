/*
 * Builds the document object in a fixed order: attach to the container, construct, then send
 * addedToStage to it.
 */
#include "shell/DocumentClass.h"

#include "platform/core/Event.h"

std::shared_ptr<DocumentClass> createDocumentClass(platform::DisplayObjectContainer& current) {
    auto document = DocumentClass::create();
    current.addChild(document);
    document->construct();
    platform::Event added(platform::EventType::ADDED_TO_STAGE, false, false);
    document->dispatchEvent(added);
    return document;
}
