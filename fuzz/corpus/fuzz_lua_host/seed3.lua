local t = {} for i = 1, 50 do t[i] = ('x'):rep(i * 100) end
local s = table.concat(t, ('y'):rep(2^10)) .. string.format(('%s'):rep(40), unpack(t))
table.sort(t, function(a, b) return #a > #b end) table.insert(t, 1, s:sub(1, 10)) coroutine.yield()
local ok = pcall(string.find, s, '%d') local c = coroutine.wrap(function() while true do coroutine.yield(#t) end end) c() c()
