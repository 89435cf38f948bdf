-- A show that ends itself with a failure status from the middle of its frame loop.
function main()
  for frame = 1, 1000 do
    vortigo_video:flip()
    if frame == 10 then
      os.exit(3)
    end
  end
end
