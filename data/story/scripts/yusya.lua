-- The hero's story: the opening scene and the scene after it.

function Main00A()
  Wait(game._Fade(true, 30, 1.0, 0.0, 0.0, 0.0))
  game.MWindowDisp(true)
  local text, waiting = game._MWMessage(0, 0, 0, true)
  Wait(waiting or text)
  local q = game._Question(1, 2, 2, 3, 0)
  while not game._QuestionWait(q) do
    coroutine.yield()
  end
  game._ScriptFlagSet(1, true)
  WaitFrames(30)
  game._StageSet(0, 1)
  game._StageEnd()
  coroutine.yield()
end

function Main00B()
  game._ShakeAllStart(0, 20, 10, 1, 4.0, 2.0, 8.0, 6.0)
  game.CheckPoint(0)
  WaitFrames(40)
  Wait(game._Fade(false, 30, 1.0, 0.0, 0.0, 0.0))
end
