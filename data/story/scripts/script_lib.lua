-- Helpers every story script shares.

-- Gives frames back until the work is done.
function Wait(work)
  while game._EventWait(work) do
    coroutine.yield()
  end
end

-- Waits a number of frames.
function WaitFrames(n)
  for i = 1, n do
    coroutine.yield()
  end
end

-- Types a message; button B shows it whole, then turns the page
-- (the page icon turns it by itself after a while).
function Talk(message, speaker)
  local text, waiting = game._MWMessage(message, speaker, 0, true)
  while game._EventWait(text) do
    if game.IsInput(1, 1) then game._EventSkip(text) end
    coroutine.yield()
  end
  if waiting then
    local shown = 0
    while game._EventWait(waiting) do
      shown = shown + 1
      if shown > 1 and (game.IsInput(1, 1) or shown > 120) then game._EventSkip(waiting) end
      coroutine.yield()
    end
  end
end

-- Asks a question and answers the chosen line (0 for the first).
function Ask(question, count, a, b, c)
  local q = game._Question(question, count, a, b, c)
  local answer = game._QuestionWait(q)
  while answer == false do
    coroutine.yield()
    answer = game._QuestionWait(q)
  end
  return answer
end
