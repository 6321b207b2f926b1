#pragma once

#include <memory>
#include <vector>

namespace QOR {

class Game;
class Object;
class Scene;

// What the hint button, the glint timer and the journal's map ask the engine: which object in the
// current place can be acted on now (with the item or usable object to apply to it), or else the
// first link to walk through towards the nearest place that has something to do.
//
// Each search builds a directed graph of the scenes under the Game's LocationsScene, joined by
// their usable link objects ("Link" 10, "PopupLink" and "ZoomLink" 5, the way out of a popup or a
// zoom 1), finds the places reachable from the start, asks every candidate object the question
// "Hint?", and, when it needs them, measures the shortest walks with one Dijkstra run from the
// start. Nothing found is kept between searches; only the room of the search's lists is, so a
// press does not grow thousands of entries afresh.
//
// The question runs scripts, which may destroy objects and scenes: the search holds everything it
// found through weak references from then on, and what has died is simply not hinted.
class HintSearch {
public:
    struct Hint {
        Object* object = nullptr;
        Object* linked = nullptr; // the item or usable object to use on it; null for none
    };

    // Hints rotate through the current place's candidates, least recently hinted first; with none
    // there, the first link towards the nearest place that has one. Nothing found: both null.
    // Each search counts: `number` is the count of hint (or glint) searches so far, this one
    // included, which the chosen candidate keeps to know how recently it was hinted. The Game keeps
    // the counts; without the number the search keeps its own.
    HintSearch();
    ~HintSearch();
    HintSearch(const HintSearch&) = delete;
    HintSearch& operator=(const HintSearch&) = delete;

    Hint GetHint(Game& game, int number);
    Hint GetHint(Game& game) { return GetHint(game, ++hintCount_); }
    // The current place's candidate least recently glinted; other places are never used.
    Object* GetGlint(Game& game, int number);
    Object* GetGlint(Game& game) { return GetGlint(game, ++glintCount_); }
    // Clears the journal map's alerts and announces every scene (and its ancestors below the
    // LocationsScene) that has something to do and is reachable from `scene`, through the scripts'
    // "ClearMapAlerts" and "ShowMapAlert".
    void UpdateMap(Game& game, Scene* scene);
    // The hint candidates of that scene itself.
    std::vector<Object*> GetAllHintableOnScene(Game& game, Scene* scene);

    // Whether the object can be acted on now, and with what: by itself (a hint target, an item, a
    // switch...), or, when locked, by an inventory item or usable object named by one of its
    // "UsedItem;<path>" handlers, own or inherited.
    static bool IsHintable(const Object& object, Object*& linked);
    // The scene hints and glints start from: the current location, or the scene shown in the
    // interface's popup or zoom window (the zoom wins when both are shown).
    static Scene* GetStartScene(Game& game);

    int GetHintCount() const { return hintCount_; }
    int GetGlintCount() const { return glintCount_; }

    // The lists one search fills, kept for their room. A script asked during a search may start
    // another one; that one finds the room taken and uses lists of its own.
    struct Room;

private:
    class RoomLease;

    std::unique_ptr<Room> room_;
    bool roomTaken_ = false;
    int hintCount_ = 0;
    int glintCount_ = 0;
};

} // namespace QOR
