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
