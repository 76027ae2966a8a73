local w = game._Fade(true, 10, 1, 0, 0, 0)
while game._EventWait(w) do coroutine.yield() end
game._StageEnd(3)
