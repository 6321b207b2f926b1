#include "Progress/HintSearch.h"

#include "Foundation/Config/CVars.h"
#include "Foundation/Lua/LuaArgs.h"
#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Lua/LuaRawAccess.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Text/Symbol.h"
#include "Game/Game.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"

#include <lemon/bfs.h>
#include <lemon/dijkstra.h>
#include <lemon/list_graph.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace QOR {
namespace {

using Graph = lemon::ListDigraph;

// The predecessor arcs of a search, one per node. LEMON's own node maps of non-scalar values
// build their elements through allocator members that C++20 removed; this map is a plain vector.
class PredArcMap {
public:
    using Key = Graph::Node;
    using Value = Graph::Arc;
    explicit PredArcMap(const Graph& graph) : arcs_(size_t(graph.maxNodeId() + 1), lemon::INVALID) {}
    Value operator[](const Key& node) const { return arcs_[size_t(Graph::id(node))]; }
    void set(const Key& node, const Value& arc) { arcs_[size_t(Graph::id(node))] = arc; }

private:
    std::vector<Graph::Arc> arcs_;
};

using ReachSearch = lemon::Bfs<Graph>::SetPredMap<PredArcMap>::Create;
using ShortestPaths = lemon::Dijkstra<Graph, Graph::ArcMap<int>>::SetPredMap<PredArcMap>::Create;

constexpr int kLinkLength = 10;
constexpr int kPopupOrZoomLinkLength = 5;
constexpr int kCloseLength = 1;
// Objects whose last hint number reaches this are never hinted: scripts park an object there to
// take it out of the rotation.
constexpr int kNeverHintedNumber = 9999999;

// Asked of every object of every location at each hint press: compared where the type's text
// stands, without measuring it first (a shorter type meets its terminator, which no byte of `type`
// matches).
bool IsType(const Scriptable& object, std::string_view type)
{
    const char* text = object.GetType().c_str();
    for (size_t i = 0; i < type.size(); ++i)
        if (text[i] != type[i])
            return false;
    return text[type.size()] == '\0';
}

// How many objects ahead a pass over a scene's objects asks for the memory it will read: the
// objects lie apart in memory, so each is a cache miss the processor cannot foresee.
constexpr size_t kPrefetchDistance = 4;

void PrefetchObject(const Object* object)
{
    if (object)
        object->PrefetchHintFields();
}

// Shown and not fading out towards hidden.
bool IsShownSteadily(const Object& object)
{
    return object.IsShownNow() && !(object.IsFading() && object.GetDestFade() <= 0.0f);
}

bool ParentAllowsPicking(const Object& object)
{
    const Object* parent = object.GetParentObject();
    return parent == nullptr || parent->IsPickable();
}

// A link, or a usable object, the player can use now.
bool IsUsableNow(const Object& object)
{
    return IsShownSteadily(object) && ParentAllowsPicking(object) && !object.IsLocked();
}

// The first part of the hint rules, which reads only the object itself: whether it is out, a
// candidate by its own kind, or locked and so a candidate only with an item to use on it.
enum class OwnHintRule { kNever, kHintable, kNeedsItem };

OwnHintRule HintRuleOfItself(const Object& object)
{
    if (!IsShownSteadily(object) || !ParentAllowsPicking(object) || object.IsNonHintable())
        return OwnHintRule::kNever;
    if (object.IsLocked())
        return OwnHintRule::kNeedsItem;
    return object.IsHintTarget() || IsType(object, "Item") || IsType(object, "HOItem") || IsType(object, "HOLink") ||
            IsType(object, "Switch") || IsType(object, "Usable")
        ? OwnHintRule::kHintable
        : OwnHintRule::kNever;
}

// The rest for a locked object: the first inventory item or usable object named by one of its
// "UsedItem;<path>" handlers, own or inherited, that can be used now; null for none.
Object* ItemToUseOn(const Object& object)
{
    static constexpr std::string_view kUsedItem = "UsedItem;";
    // Own handlers, then the class chain's; a class cannot lead back to its instance.
    for (const Scriptable* holder = &object; holder; holder = holder->GetClass()) {
        for (const EventHandler& handler : holder->GetEventHandlers()) {
            const std::string_view name = handler.name.view();
            if (name.substr(0, kUsedItem.size()) != kUsedItem || name.size() == kUsedItem.size())
                continue;
            const std::string path(name.substr(kUsedItem.size()));
            auto* item = dynamic_cast<Object*>(Scriptable::FindByPath(path.c_str()));
            if (!item)
                continue;
            if (IsType(*item, "InventoryItem")) {
                if (item->GetShown() || item->GetProperty("item_num").GetKind() == Property::kNumber)
                    return item;
            } else if (IsType(*item, "Usable")) {
                if (IsUsableNow(*item))
                    return item;
            }
        }
    }
    return nullptr;
}

bool IsHintClass(const Object& object)
{
    return !IsType(object, "Usable");
}

bool IsGlintClass(const Object& object)
{
    if (IsType(object, "HOLink") || IsType(object, "Link"))
        return false;
    if (IsType(object, "HOItem"))
        return object.IsLocked();
    return true;
}

// The window object of the interface when it is shown and not fading out to hide.
Scene* ShownWindowScene(Scene* interfaceScene, std::string_view windowName)
{
    if (!interfaceScene)
        return nullptr;
    const Object* window = interfaceScene->GetObjectByName(windowName);
    return window && window->GetShown() ? window->GetWindowedScene() : nullptr;
}

// An object found to pass the candidate tests. The pass that builds the graph writes one for every
// object that passes the tests reading only the object itself; what it found holds until a script
// runs, which is at the first question asked of an object with a handler. Thousands are written at
// each search: the item or usable object to use on it, which few have, stands in a list of its own.
struct Found {
    WeakRef<Object> object;
    uint32_t index = 0;     // in its scene's list
    int linked = -1;        // index in the search's linked objects; -1 for none
    bool needsItem = false; // locked: a candidate only with an item to use on it
    bool asks = false;      // it has a "Hint?" handler
};

// A scene's entries of the found list written by the pass that builds the graph.
struct SceneFound {
    uint32_t begin = 0;
    uint32_t end = 0;
    bool allKept = true; // none needs an item or asks a question: all are candidates while no script ran
};

// Candidates of one scene that stand side by side in the found list. The candidates are the runs in
// order, so that the pass's entries serve as they stand, without a copy of each.
struct Run {
    Graph::Node node = lemon::INVALID; // the scene's
    bool inStart = false;
    uint32_t begin = 0;
    uint32_t end = 0;
};

} // namespace

struct HintSearch::Room {
    std::vector<Run> runs;
    std::vector<WeakRef<Object>> linked; // what candidates are to be used with
    std::vector<Graph::Node> reached;
    std::vector<WeakRef<Scene>> sceneOf; // by node id
    std::vector<WeakRef<Object>> linkOf; // by arc id: the link object each arc stands for
    std::vector<Scene*> scenes; // depth first, as the nodes were added; valid only while building
    // Each scene of the graph by its address as a value names it, with its node id: an open table
    // (linear probing) of a power of two slots, at least twice as many as scenes; empty slots null.
    std::vector<std::pair<const Scriptable*, int>> nodeByAddress;
    // The pass's entries scene by scene in node order, then candidates found after a script ran.
    std::vector<Found> found;
    std::vector<SceneFound> foundOf; // by node id

    void Clear()
    {
        found.clear();
        foundOf.clear();
        runs.clear();
        linked.clear();
        reached.clear();
        sceneOf.clear();
        linkOf.clear();
        scenes.clear();
        nodeByAddress.clear();
    }
};

// Lends the search its lists: the HintSearch's own while no other search holds them, else a fresh
// set for this search alone.
class HintSearch::RoomLease {
public:
    explicit RoomLease(HintSearch& owner) : owner_(owner)
    {
        if (owner_.roomTaken_)
            return;
        if (!owner_.room_)
            owner_.room_ = std::make_unique<Room>();
        owner_.roomTaken_ = true;
        room_ = owner_.room_.get();
    }
    ~RoomLease()
    {
        room_->Clear();
        if (room_ == owner_.room_.get())
            owner_.roomTaken_ = false;
    }
    RoomLease(const RoomLease&) = delete;
    RoomLease& operator=(const RoomLease&) = delete;
    Room& Get() { return *room_; }

private:
    HintSearch& owner_;
    Room spare_;
    Room* room_ = &spare_;
};

namespace {

// One search: the graph of the locations, what is reachable from the start, the shortest walks and
// the candidates. Built on the stack of one call and dropped with it; its lists are lent.
class Search {
public:
    Search(Game& game, Scene* start, HintSearch::Room& room)
        : game_(game), start_(start), length_(graph_), runs_(room.runs), linked_(room.linked),
          reached_(room.reached), sceneOf_(room.sceneOf), linkOf_(room.linkOf), scenes_(room.scenes),
          nodeByAddress_(room.nodeByAddress), found_(room.found), foundOf_(room.foundOf)
    {
    }
    ~Search()
    {
        // A scene's node number means something only during its search.
        for (const WeakRef<Scene>& sceneRef : sceneOf_) {
            if (Scene* scene = sceneRef.Get())
                scene->SetHintNode(-1);
        }
    }
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    // The class test is a template argument: it is asked of every object of every location.
    template <bool (*classTest)(const Object&)> void FindCandidates()
    {
        Build<classTest>();
        if (startNode_ == lemon::INVALID)
            return;
        PredArcMap reachPred(graph_);
        ReachSearch bfs(graph_);
        bfs.predMap(reachPred);
        bfs.run(startNode_);
        // The start first, then every other reached scene in the graph's own node order.
        reached_.push_back(startNode_);
        for (Graph::NodeIt node(graph_); node != lemon::INVALID; ++node) {
            if (node != startNode_ && bfs.reached(node))
                reached_.push_back(node);
        }
        bool scriptsRan = false;
        for (Graph::Node node : reached_) {
            const size_t id = size_t(Graph::id(node));
            size_t next = 0; // the first object to look at afresh
            if (!scriptsRan) {
                // Nothing has changed since the graph was built: what its pass found holds, and the
                // entries that stay candidates serve where they stand.
                const SceneFound& sceneFound = foundOf_[id];
                if (sceneFound.allKept) {
                    AddRun(node, sceneFound.begin, sceneFound.end);
                    continue;
                }
                uint32_t k = sceneFound.begin;
                uint32_t runBegin = k;
                for (; k < sceneFound.end && !scriptsRan; ++k) {
                    if (!Keeps(k, scriptsRan)) {
                        AddRun(node, runBegin, k);
                        runBegin = k + 1;
                    }
                }
                AddRun(node, runBegin, k);
                if (!scriptsRan)
                    continue;
                next = found_[k - 1].index + 1;
            }
            const uint32_t runBegin = uint32_t(found_.size());
            const WeakRef<Scene> sceneRef = sceneOf_[id];
            for (size_t i = next;; ++i) {
                // The question below runs scripts: the scene and its list are looked at afresh
                // for every object.
                Scene* scene = sceneRef.Get();
                if (!scene || i >= scene->GetObjectCount())
                    break;
                Object* object = scene->GetNthObject(i);
                PrefetchObject(scene->GetNthObject(i + kPrefetchDistance));
                if (!classTest(*object))
                    continue;
                Object* linked = nullptr;
                if (HintSearch::IsHintable(*object, linked))
                    AskAndAdd(object, linked);
            }
            AddRun(node, runBegin, uint32_t(found_.size()));
        }
        if (cvShowAllHintable.Get()) {
            for (const Run& run : runs_) {
                for (uint32_t k = run.begin; k < run.end; ++k) {
                    [[maybe_unused]] const Object* object = found_[k].object.Get();
                    QOR_TRACE("Hintable: %s\n", object ? object->GetPath().c_str() : "");
                }
            }
        }
    }

    const std::vector<Run>& Runs() const { return runs_; }
    const Found& At(uint32_t k) const { return found_[k]; }
    // Whether any candidate of the run still lives.
    bool AnyAlive(const Run& run) const
    {
        for (uint32_t k = run.begin; k < run.end; ++k) {
            if (found_[k].object.Get())
                return true;
        }
        return false;
    }
    // The item or usable object to use on the candidate, while it lives.
    Object* LinkedOf(const Found& found) const
    {
        return found.linked < 0 ? nullptr : linked_[size_t(found.linked)].Get();
    }
    // The run's scene while it lives.
    Scene* SceneOf(const Run& run) const { return sceneOf_[size_t(Graph::id(run.node))].Get(); }

    // The shortest walk's length from the start to the run's scene.
    int Distance(const Run& run) { return Walks().dist(run.node); }
    // The first link object of the shortest walk to the node; null when it has died since.
    Object* FirstLink(Graph::Node node)
    {
        const ShortestPaths& walks = Walks();
        Graph::Arc first = lemon::INVALID;
        for (Graph::Node at = node; at != startNode_;) {
            const Graph::Arc arc = walks.predArc(at);
            if (arc == lemon::INVALID)
                return nullptr;
            first = arc;
            at = graph_.source(arc);
        }
        return first == lemon::INVALID ? nullptr : linkOf_[size_t(Graph::id(first))].Get();
    }

private:
    // Whether the pass's entry `k` is a candidate now; asking its question sets `scriptsRan`.
    bool Keeps(uint32_t k, bool& scriptsRan)
    {
        Found& found = found_[k];
        Object* object = found.object.Get();
        if (!object)
            return false;
        if (found.needsItem) {
            Object* linked = ItemToUseOn(*object);
            if (!linked)
                return false;
            found.linked = AddLinked(WeakRef<Object>(linked)); // taken before the question may destroy it
        }
        if (!found.asks)
            return true;
        scriptsRan = true;
        const WeakRef<Object> objectRef = found.object;
        return object->ExecuteQuestionEvent("Hint?", Property(), true) && objectRef.Get();
    }

    // The question runs scripts, which may destroy the object or the item.
    void AskAndAdd(Object* object, Object* linked)
    {
        WeakRef<Object> objectRef(object);
        WeakRef<Object> linkedRef(linked); // taken before the question may destroy it
        if (object->ExecuteQuestionEvent("Hint?", Property(), true) && objectRef.Get())
            found_.push_back(Found{objectRef, 0, linkedRef.IsSet() ? AddLinked(linkedRef) : -1});
    }
    int AddLinked(const WeakRef<Object>& linked)
    {
        linked_.push_back(linked);
        return int(linked_.size() - 1);
    }
    void AddRun(Graph::Node node, uint32_t begin, uint32_t end)
    {
        if (begin < end)
            runs_.push_back(Run{node, node == startNode_, begin, end});
    }

    // The shortest walks from the start, measured the first time a distance is asked for: most
    // searches find something in the start scene and never need them. The graph is the search's
    // own copy of the links, which the scripts run since cannot change.
    const ShortestPaths& Walks()
    {
        if (!dijkstra_) {
            pathPred_ = std::make_unique<PredArcMap>(graph_);
            dijkstra_ = std::make_unique<ShortestPaths>(graph_, length_);
            dijkstra_->predMap(*pathPred_);
            dijkstra_->run(startNode_);
        }
        return *dijkstra_;
    }

    Graph::Node NodeOf(const Scene* scene) const
    {
        if (!scene)
            return lemon::INVALID;
        const int id = scene->GetHintNode();
        if (id < 0 || id > graph_.maxNodeId())
            return lemon::INVALID;
        const Graph::Node node = graph_.nodeFromId(id);
        return graph_.valid(node) && size_t(id) < sceneOf_.size() && sceneOf_[size_t(id)].Is(scene) ? node
                                                                                                  : lemon::INVALID;
    }

    void AddSceneNodes(Scene& scene)
    {
        const Graph::Node node = graph_.addNode();
        const size_t id = size_t(Graph::id(node));
        if (sceneOf_.size() <= id)
            sceneOf_.resize(id + 1);
        sceneOf_[id] = &scene;
        scene.SetHintNode(graph_.id(node));
        scenes_.push_back(&scene);
        for (const auto& child : scene.GetScenes())
            AddSceneNodes(*child);
    }

    void AddArc(Scene* from, Scene* to, Object* link, int length) { AddArc(NodeOf(from), NodeOf(to), link, length); }
    void AddArc(Graph::Node source, Graph::Node target, Object* link, int length)
    {
        if (source == lemon::INVALID || target == lemon::INVALID || !link)
            return;
        const Graph::Arc arc = graph_.addArc(source, target);
        const size_t id = size_t(Graph::id(arc));
        if (linkOf_.size() <= id)
            linkOf_.resize(id + 1);
        linkOf_[id] = link;
        length_[arc] = length;
    }

    // One slot per scene in a table of at least twice as many: a lookup mostly finds its scene, or
    // an empty slot, at the first probe, where a search of a sorted list branches unforeseeably.
    void MakeNodeByAddress()
    {
        size_t bits = 4;
        while ((size_t(1) << bits) < 2 * scenes_.size())
            ++bits;
        slotShift_ = 64 - int(bits);
        nodeByAddress_.assign(size_t(1) << bits, {nullptr, -1});
        for (const Scene* scene : scenes_) {
            const Scriptable* address = scene;
            size_t slot = SlotOf(address);
            while (nodeByAddress_[slot].first)
                slot = (slot + 1) & (nodeByAddress_.size() - 1);
            nodeByAddress_[slot] = {address, scene->GetHintNode()};
        }
    }
    size_t SlotOf(const Scriptable* address) const
    {
        return size_t((uint64_t(reinterpret_cast<uintptr_t>(address)) * 0x9E3779B97F4A7C15ull) >> slotShift_);
    }
    // The node id of the graph's scene at that address, without reading through it; -1 for none.
    int NodeIdByAddress(const Scriptable* address) const
    {
        if (!address)
            return -1;
        for (size_t slot = SlotOf(address);; slot = (slot + 1) & (nodeByAddress_.size() - 1)) {
            if (nodeByAddress_[slot].first == address)
                return nodeByAddress_[slot].second;
            if (!nodeByAddress_[slot].first)
                return -1;
        }
    }

    // The node of the scene a link leads to; invalid when that is no live scene of the graph. A
    // value naming an object is matched by address and serial against the graph's scenes, all
    // alive while it is built, rather than asking the table of live objects for each link.
    Graph::Node TargetNode(const Object& object, Symbol targetName) const
    {
        const Property& target = object.GetProperty(targetName.c_str());
        if (target.GetKind() == Property::kScriptable) {
            const int id = NodeIdByAddress(target.GetObjectAddress());
            if (id < 0)
                return lemon::INVALID;
            // A dead object's address may have been given to a new scene since: the serial tells.
            const Scene* scene = sceneOf_[size_t(id)].Get();
            if (!scene || target.GetObjectSerial() != scene->GetSerial())
                return lemon::INVALID;
            return graph_.nodeFromId(id);
        }
        if (target.GetKind() == Property::kString)
            return NodeOf(dynamic_cast<Scene*>(Scriptable::FindByPath(target.GetText().c_str())));
        return lemon::INVALID;
    }

    // One pass over every object of the graph's scenes: the usable links become arcs, and what the
    // candidate tests can tell of each object by itself is kept (Found), so that the search reads
    // each object's memory once rather than once for the links and again for the candidates.
    template <bool (*classTest)(const Object&)> void ReadScenes()
    {
        MakeNodeByAddress();
        foundOf_.resize(size_t(graph_.maxNodeId() + 1));
        // The interned name: a property list finds its own entry by the pointer, without comparing
        // texts.
        const Symbol targetName = Symbol::Intern("target");
        for (Scene* scene : scenes_) {
            const Graph::Node source = NodeOf(scene);
            const auto& objects = scene->GetObjects();
            SceneFound sceneFound;
            sceneFound.begin = uint32_t(found_.size());
            for (size_t i = 0; i < objects.size(); ++i) {
                const Object& object = *objects[i];
                if (i + kPrefetchDistance < objects.size())
                    PrefetchObject(objects[i + kPrefetchDistance].get());
                int length = 0;
                if (IsType(object, "Link"))
                    length = kLinkLength;
                else if (IsType(object, "PopupLink") || IsType(object, "ZoomLink"))
                    length = kPopupOrZoomLinkLength;
                if (length != 0 && IsUsableNow(object))
                    AddArc(source, TargetNode(object, targetName), objects[i].get(), length);
                if (!classTest(object))
                    continue;
                const OwnHintRule rule = HintRuleOfItself(object);
                if (rule != OwnHintRule::kNever) {
                    const bool needsItem = rule == OwnHintRule::kNeedsItem;
                    const bool asks = object.FindEventHandler("Hint?") != nullptr;
                    found_.push_back(Found{WeakRef<Object>(objects[i].get()), uint32_t(i), -1, needsItem, asks});
                    sceneFound.allKept = sceneFound.allKept && !needsItem && !asks;
                }
            }
            sceneFound.end = uint32_t(found_.size());
            foundOf_[size_t(Graph::id(source))] = sceneFound;
        }
    }

    // No Lua runs while the graph is built, so plain pointers serve until it is done.
    template <bool (*classTest)(const Object&)> void Build()
    {
        Scene* locations = game_.GetLocationsScene();
        if (!locations)
            return;
        AddSceneNodes(*locations);
        ReadScenes<classTest>();
        startNode_ = NodeOf(start_);
        if (startNode_ == lemon::INVALID)
            return; // a start outside the locations has nothing to search
        // The way back out of a popup or a zoom is the interface's close button; without the button
        // there is no such way.
        Scene* interfaceScene = game_.GetInterfaceScene();
        if (IsType(*start_, "Popup")) {
            AddArc(start_, game_.GetCurrentLocation(),
                interfaceScene ? interfaceScene->GetObjectByName("close_button") : nullptr, kCloseLength);
        } else if (IsType(*start_, "Zoom")) {
            AddArc(start_, start_->GetParentScene(),
                interfaceScene ? interfaceScene->GetObjectByName("zoom_closebutton") : nullptr, kCloseLength);
        }
    }

    Game& game_;
    Scene* start_;
    Graph graph_;
    Graph::ArcMap<int> length_;
    std::vector<Run>& runs_;
    std::vector<WeakRef<Object>>& linked_;
    std::vector<Graph::Node>& reached_;
    std::vector<WeakRef<Scene>>& sceneOf_;
    std::vector<WeakRef<Object>>& linkOf_;
    std::vector<Scene*>& scenes_;
    std::vector<std::pair<const Scriptable*, int>>& nodeByAddress_;
    int slotShift_ = 64;
    std::vector<Found>& found_;
    std::vector<SceneFound>& foundOf_;
    Graph::Node startNode_ = lemon::INVALID;
    std::unique_ptr<PredArcMap> pathPred_;
    std::unique_ptr<ShortestPaths> dijkstra_;
};

// Calls the content's global function with the given objects; an error in it is fatal.
void CallMapFunction(const char* name, Scene* map, Scene* scene, bool withScene)
{
    lua_State* state = MainLuaHost().State();
    if (!state)
        return;
    const int top = lua_gettop(state);
    Lua::PushRawGlobal(state, name);
    Lua::PushObject(state, map);
    if (withScene)
        Lua::PushObject(state, scene);
    MainLuaHost().ProtectedCall(withScene ? 2 : 1);
    lua_settop(state, top);
}

} // namespace

bool HintSearch::IsHintable(const Object& object, Object*& linked)
{
    linked = nullptr;
    switch (HintRuleOfItself(object)) {
    case OwnHintRule::kNever:
        return false;
    case OwnHintRule::kHintable:
        return true;
    case OwnHintRule::kNeedsItem:
        break;
    }
    linked = ItemToUseOn(object);
    return linked != nullptr;
}

Scene* HintSearch::GetStartScene(Game& game)
{
    Scene* start = game.GetCurrentLocation();
    Scene* interfaceScene = game.GetInterfaceScene();
    if (Scene* popup = ShownWindowScene(interfaceScene, "popup_window"))
        start = popup;
    if (Scene* zoom = ShownWindowScene(interfaceScene, "zoom_window"))
        start = zoom;
    return start;
}

HintSearch::HintSearch() = default;
HintSearch::~HintSearch() = default;

HintSearch::Hint HintSearch::GetHint(Game& game, int number)
{
    RoomLease room(*this);
    Search search(game, GetStartScene(game), room.Get());
    search.FindCandidates<IsHintClass>();

    const Found* best = nullptr;
    int bestNumber = INT_MAX;
    for (const Run& run : search.Runs()) {
        if (!run.inStart)
            continue;
        for (uint32_t k = run.begin; k < run.end; ++k) {
            const Object* object = search.At(k).object.Get();
            if (!object)
                continue;
            const int lastNumber = object->GetLastHintNumber();
            if (lastNumber < kNeverHintedNumber && lastNumber < bestNumber) {
                best = &search.At(k);
                bestNumber = lastNumber;
            }
        }
    }
    if (best) {
        Object* object = best->object.Get();
        object->SetLastHintNumber(number);
        return Hint{object, search.LinkedOf(*best)};
    }

    const Run* nearest = nullptr;
    int nearestDistance = INT_MAX;
    for (const Run& run : search.Runs()) {
        if (run.inStart || !search.AnyAlive(run))
            continue;
        const int distance = search.Distance(run);
        if (distance < nearestDistance) {
            nearest = &run;
            nearestDistance = distance;
        }
    }
    if (nearest)
        return Hint{search.FirstLink(nearest->node), nullptr};
    return Hint{};
}

Object* HintSearch::GetGlint(Game& game, int number)
{
    RoomLease room(*this);
    Search search(game, GetStartScene(game), room.Get());
    search.FindCandidates<IsGlintClass>();
    Object* best = nullptr;
    for (const Run& run : search.Runs()) {
        if (!run.inStart)
            continue;
        for (uint32_t k = run.begin; k < run.end; ++k) {
            Object* object = search.At(k).object.Get();
            if (object && (!best || object->GetLastGlintNumber() < best->GetLastGlintNumber()))
                best = object;
        }
    }
    if (best)
        best->SetLastGlintNumber(number);
    return best;
}

void HintSearch::UpdateMap(Game& game, Scene* scene)
{
    Scene* journal = game.GetSceneByName("Journal");
    WeakRef<Scene> map(journal ? journal->GetSceneByName("Map") : nullptr);
    WeakRef<Scene> locations(game.GetLocationsScene());

    RoomLease room(*this);
    Search search(game, scene, room.Get());
    search.FindCandidates<IsHintClass>();
    CallMapFunction("ClearMapAlerts", map.Get(), nullptr, false);

    std::vector<WeakRef<Scene>> chain;
    for (const Run& run : search.Runs()) {
        for (uint32_t k = run.begin; k < run.end; ++k) {
            // Taken before any script runs for this candidate; each scene is checked again before
            // its call, as the calls before it may have destroyed it.
            chain.clear();
            for (Scene* at = search.SceneOf(run); at && !locations.Is(at); at = at->GetParentScene())
                chain.emplace_back(at);
            for (const WeakRef<Scene>& alerted : chain) {
                if (Scene* live = alerted.Get())
                    CallMapFunction("ShowMapAlert", map.Get(), live, true);
            }
        }
    }
}

std::vector<Object*> HintSearch::GetAllHintableOnScene(Game&, Scene* scene)
{
    // The hint rules for the scene's own objects, question included. The question runs scripts:
    // the scene is looked at afresh for every object, and only what still lives is returned.
    std::vector<WeakRef<Object>> found;
    const WeakRef<Scene> sceneRef(scene);
    for (size_t i = 0;; ++i) {
        Scene* live = sceneRef.Get();
        if (!live || i >= live->GetObjectCount())
            break;
        Object* object = live->GetNthObject(i);
        Object* linked = nullptr;
        if (!IsHintClass(*object) || !IsHintable(*object, linked))
            continue;
        WeakRef<Object> objectRef(object);
        if (object->ExecuteQuestionEvent("Hint?", Property(), true))
            found.push_back(objectRef);
    }
    std::vector<Object*> hintable;
    for (const WeakRef<Object>& object : found) {
        if (Object* live = object.Get())
            hintable.push_back(live);
    }
    return hintable;
}

} // namespace QOR
