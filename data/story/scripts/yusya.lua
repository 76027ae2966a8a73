-- The hero's story: the opening scene, the scene after it and the scene of
-- a lost battle.

-- Flags 0 to 2 keep the answer to the opening question.
local kAnswerFlag = 0
-- The common effect of the story's glint.
local kGlint = 134
-- The chapter holds the first 27 of the hero's 53 story items: playing it
-- through tells half his story.
local kChapterItems = 27

function Main00A()
  game._SoundPlayBGM(0, 30, true)
  local cgWork, cg = game.FileReadCG(0)
  local bustWork, bust = game.FileReadBustup(0)
  local voiceWork = game.FileReadVoice()
  Wait(cgWork)
  Wait(bustWork)
  Wait(voiceWork)
  -- No stage is loaded: the picture is the backdrop.
  game.BGSet(0)
  game._CGShow(0, true, cg, 0)
  Wait(game._Fade(true, 30, 1.0, 0.0, 0.0, 0.0))
  Wait(game.FWindowDisp(true))
  game._MapIconDisp(0, 0)
  game.BustupSet(0, bust)
  game._BustupPosSet(0, 930, 330, 3)
  -- A glint beside the hero's head, attached to his portrait: it slides in
  -- with him and stays by him until the scene ends.
  game._EffectStack()
  game._EffectDirFlag(false)
  game.EffectSetAttach(1, 0, 0, 0, 3)
  game.EffectSetOffset(140, -180, 0, 7)
  game._EffectSetPri(0, 8)
  game.Effect(kGlint)
  Wait(game._BustupShow(0, true, 20, 2.0, 0.0, 0))
  Wait(game.MWindowDisp(true))
  game._SoundPlayVoice(0)
  Talk(0, 0)
  Talk(1, 0)
  game._MapIconDisp(-1, 0)
  local answer = Ask(2, 3, 3, 4, 5)
  for i = 0, 2 do
    game._ScriptFlagSet(kAnswerFlag + i, i == answer)
  end
  Wait(game.MWindowDisp(false))
  Wait(game._TelopMessage(6, 4.0, true))
  Wait(game._ShakeAllStart(5, 20, 10, 1, 6.0, 3.0, 8.0, 6.0))
  Wait(game._Fade(false, 20, 1.0, 0.0, 0.0, 0.0))
  -- The first opponent, in his second colour, on the first stage. A won
  -- battle leads on to Main00B, a lost one to Main00L.
  game._BattleStart(0, 1, 0)
  coroutine.yield()
end

-- After the battle the road leads on to the town: its stage, loaded by the
-- scene, is the backdrop.
local kTownStage = 1

function Main00B()
  local bgWork, bg = game.FileReadBG(kTownStage)
  local bustWork, bust = game.FileReadBustup(0)
  local voiceWork = game.FileReadVoice()
  Wait(bgWork)
  Wait(bustWork)
  Wait(voiceWork)
  game.BGSet(bg)
  game.BustupSet(0, bust)
  game._BustupPosSet(0, 930, 330, 3)
  game._BustupShow(0, true, 0, 0.0, 0.0, 0)
  Wait(game._Fade(true, 20, 1.0, 0.0, 0.0, 0.0))
  Wait(game.MWindowDisp(true))
  local line = 7
  for i = 0, 2 do
    if game._ScriptFlagCheck(kAnswerFlag + i) then line = 7 + i end
  end
  Wait(game._BustupChange(0, 1, 12, 0.0, 0.0, -1))
  game._SoundPlayVoice(0)
  Talk(line, 0)
  Wait(game.MWindowDisp(false))
  for item = 0, kChapterItems - 1 do game.CheckPoint(item) end
  -- The staff roll over the hero's story picture, waited out (the punch
  -- speeds it up); then the scene ends with no request: the story is over.
  Wait(game.FileReadEnding())
  Wait(game._Fade(false, 30, 1.0, 0.0, 0.0, 0.0))
  -- The town gives way to the roll's picture.
  game._BustupShow(0, false, 0, 0.0, 0.0, 0)
  game.BGRelease()
  Wait(game._Fade(true, 20, 1.0, 0.0, 0.0, 0.0))
  Wait(game._StaffRollStart())
  Wait(game._Fade(false, 30, 1.0, 0.0, 0.0, 0.0))
end

function Main00L()
  local cgWork, cg = game.FileReadCG(0)
  local bustWork, bust = game.FileReadBustup(0)
  Wait(cgWork)
  Wait(bustWork)
  game.BGSet(0)
  game._CGShow(0, true, cg, 0)
  game.BustupSet(0, bust)
  game._BustupPosSet(0, 930, 330, 3)
  game._BustupShow(0, true, 0, 0.0, 0.0, 0)
  Wait(game._Fade(true, 20, 1.0, 0.0, 0.0, 0.0))
  Wait(game.MWindowDisp(true))
  Talk(11, 0)
  Wait(game.MWindowDisp(false))
  -- The first answer fights the battle again, the second gives up.
  local q = game._QuestionContinue()
  local answer = game._QuestionWait(q)
  while answer == false do
    coroutine.yield()
    answer = game._QuestionWait(q)
  end
  Wait(game._Fade(false, 20, 1.0, 0.0, 0.0, 0.0))
  game._GameOver(answer == 0)
  coroutine.yield()
end

-- The scene of a lost battle in the languages that share one: its title
-- (message 12) in a telop, then the same continue question.
function CommonGameOver()
  local cgWork, cg = game.FileReadCG(0)
  Wait(cgWork)
  game.BGSet(0)
  game._CGShow(0, true, cg, 0)
  Wait(game._Fade(true, 20, 1.0, 0.0, 0.0, 0.0))
  Wait(game._TelopMessage(12, 2.0, true))
  local q = game._QuestionContinue()
  local answer = game._QuestionWait(q)
  while answer == false do
    coroutine.yield()
    answer = game._QuestionWait(q)
  end
  Wait(game._Fade(false, 20, 1.0, 0.0, 0.0, 0.0))
  game._GameOver(answer == 0)
  coroutine.yield()
end
