#include "Platform/MessageBox.h"

#include "Platform/QuitWatch.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace QOR::Platform {

namespace {

enum : int { kOk = 0, kYes = 1, kNo = 2, kCancel = 3 };
enum : int { kButtonsOk = 0, kButtonsOkCancel = 1, kButtonsYesNo = 2, kButtonsYesNoCancel = 3 };

std::atomic<MessageBoxAnswerHook> answerHook{nullptr};
std::atomic<MessageBoxParentWindowHook> parentWindowHook{nullptr};

int ButtonSet(int buttons)
{
    int set = buttons & 0xFFF;
    return set >= kButtonsOk && set <= kButtonsYesNoCancel ? set : kButtonsOk;
}

Uint32 IconFlags(int icon)
{
    switch (icon) {
    case 16: return SDL_MESSAGEBOX_ERROR;
    case 32: return SDL_MESSAGEBOX_WARNING;
    case 64: return SDL_MESSAGEBOX_INFORMATION;
    default: return 0;
    }
}

// Fills the buttons in the order the desktop shows them and returns their count.
int FillButtons(int set, SDL_MessageBoxButtonData* buttons)
{
    auto button = [](Uint32 flags, int id, const char* text) { return SDL_MessageBoxButtonData{flags, id, text}; };
    const Uint32 enter = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    const Uint32 escape = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    switch (set) {
    case kButtonsOkCancel:
        buttons[0] = button(enter, kOk, "OK");
        buttons[1] = button(escape, kCancel, "Cancel");
        return 2;
    case kButtonsYesNo:
        buttons[0] = button(enter, kYes, "Yes");
        buttons[1] = button(escape, kNo, "No");
        return 2;
    case kButtonsYesNoCancel:
        buttons[0] = button(enter, kYes, "Yes");
        buttons[1] = button(0, kNo, "No");
        buttons[2] = button(escape, kCancel, "Cancel");
        return 3;
    default:
        buttons[0] = button(enter | escape, kOk, "OK");
        return 1;
    }
}

} // namespace

void SetMessageBoxAnswerHook(MessageBoxAnswerHook hook)
{
    answerHook.store(hook);
}

void SetMessageBoxParentWindowHook(MessageBoxParentWindowHook hook)
{
    parentWindowHook.store(hook);
}

int DefaultMessageBoxAnswer(int buttons)
{
    switch (ButtonSet(buttons)) {
    case kButtonsOkCancel: return kCancel;
    case kButtonsYesNo:
    case kButtonsYesNoCancel: return kNo;
    default: return kOk;
    }
}

bool IsUnattendedRun()
{
    const char* value = std::getenv("QOR_UNATTENDED");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

int ShowMessageBox(const char* text, const char* caption, int icon, int buttons)
{
    const int set = ButtonSet(buttons);
    // A quit does not wait for an answer that may never come.
    const MainThreadActivity waiting(MainThreadWork::Player);
    if (MessageBoxAnswerHook hook = answerHook.load())
        return hook(text != nullptr ? text : "", caption != nullptr ? caption : "", icon, set);
    if (IsUnattendedRun())
        return DefaultMessageBoxAnswer(set);

    SDL_MessageBoxButtonData buttonData[3];
    SDL_MessageBoxData box{};
    box.flags = IconFlags(icon);
    MessageBoxParentWindowHook parent = parentWindowHook.load();
    box.window = parent != nullptr ? parent() : nullptr;
    box.title = caption != nullptr ? caption : "";
    box.message = text != nullptr ? text : "";
    box.numbuttons = FillButtons(set, buttonData);
    box.buttons = buttonData;
    int pressed = -1;
    // Without a desktop to show it on, the run goes on as an unattended one would.
    if (SDL_ShowMessageBox(&box, &pressed) != 0)
        return DefaultMessageBoxAnswer(set);
    if (pressed >= 0)
        return pressed;
    // Closed from the title bar: the box's escape answer where it has one.
    if (set == kButtonsOk)
        return kOk;
    if (set == kButtonsOkCancel || set == kButtonsYesNoCancel)
        return kCancel;
    return -1;
}

} // namespace QOR::Platform
