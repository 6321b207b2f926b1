#pragma once

// Lua sources that cross every construct the compiler has, for tests of compiled code and for
// the seed inputs of its fuzz targets.
namespace QOR::LuaTest {

// Handler sources as the engine compiles them: chunks that return a function. Each handler returns
// a text that sums up what it computed, so that the same source run as text and run from its
// checked bytecode can be compared.
inline const char* const kCorpus[] = {
    // closures, upvalues of upvalues, recursion through a local function
    R"(return function(self, arg)
        local function counter(start)
          local n = start
          return function(step) n = n + (step or 1); return n end
        end
        local c = counter(10)
        c(); c(5)
        local function outer() local a = 1; return function() local b = 2; return function() return a + b + c(0) end end end
        local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
        return tostring(c(0)) .. "/" .. outer()()() .. "/" .. fib(15)
      end)",
    // varargs: counted, packed, passed on, returned, in the middle of a list
    R"(return function(...)
        local function count(...) return select('#', ...) end
        local function pass(...) return ... end
        local packed = {...}
        local a, b = pass(1, 2, 3)
        local t = {pass(4, 5), pass(6, 7)}
        local function last(...) local n = select('#', ...); return (select(n, ...)) end
        return count(...) .. "/" .. #packed .. "/" .. a .. b .. "/" .. #t .. "/" .. last(8, 9, 10) .. "/" .. count(pass())
      end)",
    // numeric loops: steps up, down and fractional, nested, with break; closures over the loop variable
    R"(return function()
        local s = 0
        for i = 1, 10 do s = s + i end
        for i = 10, 1, -3 do s = s + i end
        for x = 0, 1, 0.25 do s = s + x end
        for i = 1, 3 do for j = i, 3 do s = s + i * j end end
        for i = 1, 100 do if i > 4 then break end s = s + 1 end
        local fs = {}
        for i = 1, 3 do fs[i] = function() return i end end
        for i = 5, 1 do s = s + 1000 end
        return s .. "/" .. fs[1]() + fs[2]() + fs[3]()
      end)",
    // generic loops over pairs, ipairs, a stateful iterator and a closure iterator
    R"(return function()
        local t = {10, 20, 30, x = 1, y = 2}
        local sum, keys = 0, 0
        for _, v in ipairs(t) do sum = sum + v end
        for k in pairs(t) do keys = keys + 1 end
        local function range(n) local i = 0 return function() i = i + 1; if i <= n then return i end end end
        for i in range(4) do sum = sum + i end
        local function step(limit, current) if current < limit then return current + 1, current * 2 end end
        for a, b in step, 3, 0 do sum = sum + a + b end
        for k, v in next, {5} do sum = sum + v end
        return sum .. "/" .. keys
      end)",
    // while, repeat with a local captured in its condition's scope, goto as continue, nested blocks
    R"(return function()
        local i, out = 0, {}
        while i < 5 do i = i + 1; if i % 2 == 0 then goto continue end; out[#out + 1] = i; ::continue:: end
        local fs = {}
        repeat local x = i; fs[#fs + 1] = function() return x end; i = i - 1 until x <= 2
        do local a = 1; local function g() return a end; out[#out + 1] = g() end
        for k = 1, 2 do local y = k * 10; fs[#fs + 1] = function() return y end end
        local total = 0
        for _, f in ipairs(fs) do total = total + f() end
        return table.concat(out, ",") .. "/" .. total
      end)",
    // constructors: list and keyed parts, nested, open last item, more than one flush
    R"(return function(...)
        local t = {1, 2, 3, n = 3, [10] = "ten", {4, 5}, (function() return 6, 7 end)()}
        local big = {}
        for i = 1, 3 do big[i] = {i, i * 2, {i}, k = i} end
        local long = {1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,
                      31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,57,58,59,60,
                      61,62,63,64,65,66,67,68,69,70, ...}
        return #t .. "/" .. t[10] .. "/" .. t[4][2] .. "/" .. big[3][3][1] .. "/" .. #long
      end)",
    // methods, metatables and their events, tail calls, multiple results
    R"(return function()
        local V = {}
        V.__index = V
        V.__add = function(a, b) return setmetatable({x = a.x + b.x}, V) end
        V.__eq = function(a, b) return a.x == b.x end
        V.__lt = function(a, b) return a.x < b.x end
        V.__le = function(a, b) return a.x <= b.x end
        V.__concat = function(a, b) return "V" .. (type(a) == "table" and a.x or a) .. (type(b) == "table" and b.x or b) end
        V.__call = function(self, y) return self.x * y end
        V.__len = function() return 99 end
        function V.new(x) return setmetatable({x = x}, V) end
        function V:double() return V.new(self.x * 2) end
        local a, b = V.new(2), V.new(3)
        local c = (a + b):double()
        local function tail(n, acc) if n == 0 then return acc end return tail(n - 1, acc + n) end
        local function multi() return 1, 2, 3 end
        local x, y, z = multi()
        return c.x .. "/" .. tostring(a == V.new(2)) .. tostring(a < b) .. tostring(b <= a) .. "/" .. (a .. "!") ..
          "/" .. a(21) .. "/" .. #a .. "/" .. tail(100, 0) .. "/" .. x + y + z
      end)",
    // logic: and/or chains, comparisons as values, not; strings with zeros and long brackets
    R"(return function(a, b)
        a, b = a or 4, b or false
        local t = a > 3 and "big" or "small"
        local u = not b and (a == 4 or a ~= 4) and a >= 4 and a <= 4 and not (a < 4)
        local s = "a\0b" .. [[long
        text]] .. [==[with ]] inside]==]
        local v = nil
        v = v or (b and 1) or (a and 2)
        return t .. "/" .. tostring(u) .. "/" .. #s .. "/" .. v .. "/" .. string.format("%q", "x\0y")
      end)",
    // coroutines, protected calls, errors with values, bit operations, string library
    R"(return function()
        local co = coroutine.wrap(function(a) local b = coroutine.yield(a + 1); return b * 2 end)
        local first = co(1)
        local second = co(10)
        local ok, err = pcall(error, {code = 7})
        local ok2, msg = pcall(function() local t = nil; return t.x end)
        local words = {}
        for w in string.gmatch("one two three", "%a+") do words[#words + 1] = w:upper() end
        return first .. "/" .. second .. "/" .. tostring(ok) .. err.code .. "/" .. tostring(ok2) .. "/" ..
          bit32.band(0xF0, 0x3C) .. "/" .. table.concat(words, "-") .. "/" .. ("%d"):format(3.0)
      end)",
    // many locals and temporaries, near the register limit
    R"(return function()
        local a1,a2,a3,a4,a5,a6,a7,a8,a9,a10,a11,a12,a13,a14,a15,a16,a17,a18,a19,a20 = 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20
        local b1,b2,b3,b4,b5,b6,b7,b8,b9,b10,b11,b12,b13,b14,b15,b16,b17,b18,b19,b20 = a1,a2,a3,a4,a5,a6,a7,a8,a9,a10,a11,a12,a13,a14,a15,a16,a17,a18,a19,a20
        local c = {a1,a2,a3,a4,a5,a6,a7,a8,a9,a10,a11,a12,a13,a14,a15,a16,a17,a18,a19,a20,b1,b2,b3,b4,b5,b6,b7,b8,b9,b10,b11,b12,b13,b14,b15,b16,b17,b18,b19,b20}
        local s = 0
        for i = 1, #c do s = s + c[i] end
        return s .. "/" .. (a1 + a2 * a3 - a4 / a5 % a6 ^ a7 .. a8)
      end)",
    // deep nesting of functions, each capturing from the one around it
    R"(return function()
        local v0 = 0
        local f = function() local v1 = v0 + 1 return function() local v2 = v1 + 1 return function()
          local v3 = v2 + 1 return function() local v4 = v3 + 1 return function() local v5 = v4 + 1
          return function() local v6 = v5 + 1 return function() return v6 + v0 end end end end end end end
        return tostring(f()()()()()()())
      end)",
    // goto backward and forward, labels at block ends, nested loops left by goto
    R"(return function()
        local n, log = 0, {}
        ::again::
        n = n + 1
        if n < 3 then goto again end
        for i = 1, 3 do
          for j = 1, 3 do
            if i * j == 4 then goto done end
            log[#log + 1] = i * j
          end
        end
        ::done::
        do goto skip; log[#log + 1] = -1; ::skip:: end
        return n .. "/" .. table.concat(log, ",")
      end)",
};

} // namespace QOR::LuaTest
