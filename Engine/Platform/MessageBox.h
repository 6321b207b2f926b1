#pragma once

struct SDL_Window;

namespace QOR::Platform {

// Answers a box in place of the user (tests, tools): receives the box as it would be shown, with
// the button set already reduced to 0..3, and returns the answer code.
using MessageBoxAnswerHook = int (*)(const char* text, const char* caption, int icon, int buttons);
// The window a box is parented to; null while there is none.
using MessageBoxParentWindowHook = SDL_Window* (*)();

// Process-wide; null removes the hook.
void SetMessageBoxAnswerHook(MessageBoxAnswerHook hook);
void SetMessageBoxParentWindowHook(MessageBoxParentWindowHook hook);

// A modal box. icon: 16 error, 32 warning, 64 information, else none. buttons (low 12 bits):
// 0 OK, 1 OK/Cancel, 2 Yes/No, 3 Yes/No/Cancel, else OK. Returns 0 OK, 1 Yes, 2 No, 3 Cancel,
// -1 any other answer. With an answer hook set the hook answers; in an unattended run
// (QOR_UNATTENDED=1), or when no box can be shown, the box's default answer is taken at once.
int ShowMessageBox(const char* text, const char* caption, int icon, int buttons);

// The answer an unattended run takes: OK for an OK box, else No where there is a No, else Cancel.
int DefaultMessageBoxAnswer(int buttons);

bool IsUnattendedRun();

} // namespace QOR::Platform
