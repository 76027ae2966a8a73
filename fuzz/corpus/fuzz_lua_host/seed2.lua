for i = 1, 60 do game.Effect(i) game._ShakeAllStart(0, 5, 5, i % 3, 1, 1, i, 0) coroutine.yield() end
