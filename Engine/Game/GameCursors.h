#pragma once

#include "Foundation/Math/Geometry.h"
#include "Foundation/Text/Symbol.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

struct SDL_Cursor;

namespace QOR {

class Game;
class GUDPointer;
class Object;

// The mouse cursor of the Game: one object per cursor kind in the Game's cursors scene, shown
// either as the system's cursor made from "HardwareCursors/<name>.cur" under the data root, or drawn
// as the object itself; the small icon animation beside it; and the default cursor's picture taken
// from another object's animation.
//
// The cursor is set again every frame by the mouse dispatch, so everything here is cheap when
// nothing changed: the system cursor is told only about changes, a cursor file is read once per
// cursor object (a damaged one too), and a name that names no cursor warns once. The Game's saved
// fields (CursorObject, CursorName, CursorIconAnimation, CursorAnimSource, CursorChangeDisabled) and
// the profile's UseHardwareCursors stay in the Game, and a change of that takes effect at the next
// SetCursor; the cursors made for the system are owned here and freed with the Game.
// Main thread only.
class GameCursors {
public:
    explicit GameCursors(Game& game) : game_(game) {}
    ~GameCursors();
    GameCursors(const GameCursors&) = delete;
    GameCursors& operator=(const GameCursors&) = delete;

    // Shows the named cursor; the empty name means "default_cursor". Nothing without a cursors scene.
    void SetCursor(const char* name);
    // The system cursor made for the cursor object, read from its file the first time. Null when it
    // cannot be made (the file is damaged or the system refuses it): that cursor is then drawn.
    SDL_Cursor* LoadHardwareCursor(Object* cursorObject);
    // Frees every cursor made for the system; the next SetCursor reads the files again. The Game's
    // end and the reading of its record call it.
    void FreeHardwareCursors();

    // The icon drawn beside the cursor: the object's animation of that name, or with the empty
    // name its current (else its first) animation. False when there is none; a null object, or
    // one without animations, clears the icon.
    bool SetCursorIcon(Object* object, const char* animationName);
    static void ClearCursorIcon(GUDPointer& pointer);
    // Replaces the default cursor's picture by the object's animation (found as for the icon), and
    // keeps the cursor from following hovered objects; a null object puts the cursor's own frames
    // back. On tablets the change is announced to scripts ("CursorGraphicChange") instead.
    bool SetCursorGraphic(Object* object, const char* animationName);

    // Draws the icon beside the cursor at `mouse` (design units); nothing without an icon or
    // without a cursor object.
    void DrawCursorIcon(Point mouse);

    // The system cursor on show now; null while the cursor is drawn.
    SDL_Cursor* GetShownHardwareCursor() const { return shownCursor_; }

private:
    // The system cursor shows `cursor`, told only of changes.
    void ShowHardwareCursor(SDL_Cursor* cursor);
    // The system cursor goes away, for the drawn cursor.
    void HideSystemCursor();
    void WarnMissingCursor(const char* name);

    Game& game_;
    // Cursor objects by serial (never reused in a run), so a new object at a dead one's address is
    // never given its cursor. A null entry remembers a file that could not be made into a cursor.
    std::unordered_map<uint64_t, SDL_Cursor*> hardwareCursors_;
    SDL_Cursor* shownCursor_ = nullptr;
    // Whether the system cursor is shown: -1 before the first change is known.
    int systemCursorShown_ = -1;
    std::unordered_set<const char*> warnedNames_; // interned texts
};

} // namespace QOR
