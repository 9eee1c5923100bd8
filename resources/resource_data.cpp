/*
 * Maps wave numbers and bitmap names to paths in the compiled-in resource file and returns views
 * of the bytes there, or for the icon the paths themselves. Each public function registers the
 * resource file before anything else, so callers need no set-up step.
 */
#include "resources/resource_data.h"

#include "platform/resource_files.h"

// Generated from resources.qrc by the resource compiler.
int qInitResources_resources();

namespace {

// Registers the compiled-in resource file once.
void RegisterResources() {
    // The static's initializer runs on the first call only, even if several threads arrive
    // together; later calls cost just a check.
    static const int registered = qInitResources_resources();
    (void)registered;
}

} // namespace

std::string_view WaveResource(int id) {
    RegisterResources();
    switch (id) {
    case 5206:
        return ResourceBytes(":/sounds/5206.wav");
    case 5207:
        return ResourceBytes(":/sounds/5207.wav");
    case 5208:
        return ResourceBytes(":/sounds/5208.wav");
    case 5210:
        return ResourceBytes(":/sounds/5210.wav");
    case 5211:
        return ResourceBytes(":/sounds/5211.wav");
    default:
        return {};
    }
}

std::string_view BitmapResource(std::string_view name) {
    RegisterResources();
    // Names must match exactly, case included.
    if (name == "boxcontrols") return ResourceBytes(":/images/boxcontrols.bmp");
    if (name == "mask") return ResourceBytes(":/images/mask.bmp");
    return {};
}

std::vector<std::string_view> MainIconPaths() {
    // The caller loads these paths itself, so the resources must be registered before it gets
    // them.
    RegisterResources();
    return {":/images/MainIcon32.png", ":/images/MainIcon16.png"};
}
