-- Runs first in the game's Lua state. The engine fills these tables with its functions once this
-- file has run; their names are fixed.
Scriptable = {}
Scene = {}
Object = {}
Game = {}
TaskList = {}
Achievement = {}

Config = {}

-- Points are tables {x, y} read by index: {x = 1, y = 2} has no entries 1 and 2 and reads as 0, 0.
-- Points the engine returns get this metatable, so that scripts can add and subtract them.
PointMetatable = {
    __add = function(a, b) return setmetatable({ a[1] + b[1], a[2] + b[2] }, PointMetatable) end,
    __sub = function(a, b) return setmetatable({ a[1] - b[1], a[2] - b[2] }, PointMetatable) end,
}

function Point(x, y)
    return setmetatable({ x, y }, PointMetatable)
end

function CreateMeta(host)
end
