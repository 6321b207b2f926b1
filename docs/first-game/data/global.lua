-- Runs first in the game's Lua state. The engine fills these tables with its functions once this
-- file has run; their names are fixed.
Scriptable = {}
Scene = {}
Object = {}
Game = {}
TaskList = {}
Achievement = {}

-- Applied to the configuration variables once more after this file has run, like data/config.lua's.
Config = {}

-- Called once by the engine, after this file and before the tables are filled.
function CreateMeta(host)
end
