-- A show whose frame loop fails on its third frame, calling a function that is not there.
local frames = 0

local function draw()
  frames = frames + 1
  if frames == 3 then
    no_such_function(frames)
  end
end

function main()
  while true do
    draw()
    vortigo_video:flip()
  end
end
