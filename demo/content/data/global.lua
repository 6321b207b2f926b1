-- Runs first in the main Lua state. It makes the tables the engine fills with its functions and the
-- metatable of points; the engine then calls CreateMeta.

-- The configuration variables are applied again from this table after this file has run.
Config = {}

Scriptable = {}
Scene = {}
Object = {}
Game = {}
TaskList = {}
Achievement = {}

-- Points come back from the engine as {x, y} with this metatable, so that scripts can add, subtract
-- and scale them.
PointMetatable = {
    __add = function(a, b) return setmetatable({ a[1] + b[1], a[2] + b[2] }, PointMetatable) end,
    __sub = function(a, b) return setmetatable({ a[1] - b[1], a[2] - b[2] }, PointMetatable) end,
    __mul = function(a, k) return setmetatable({ a[1] * k, a[2] * k }, PointMetatable) end,
    __tostring = function(p) return "(" .. p[1] .. ", " .. p[2] .. ")" end,
}

function Point(x, y)
    return setmetatable({ x, y }, PointMetatable)
end

-- Called once by the engine after this file, with the engine's handle of the state. The demo keeps
-- its own game logic in the data root's script folder; here it only checks that the tables exist.
function CreateMeta(host)
    assert(host ~= nil, "CreateMeta needs the engine's handle")
    for _, name in ipairs({ "Scriptable", "Scene", "Object", "Game", "TaskList", "Achievement" }) do
        assert(type(_G[name]) == "table", name .. " must be a table")
    end
end
