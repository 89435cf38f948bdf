-- A small show of one's own, as a newcomer writes it: a note and a picture kept beside the
-- script and named relatively, and the engine's music. It draws a second of frames and ends.
function main()
  local note = assert(io.open("data/note.txt")):read("l")
  print("note: " .. note)
  print("texture: " .. tostring(KORGLTexture():load_from_file("cover.png")))
  assert(vortigo_audio:load_file(vortigo_asset_dir .. "/demo_final_tuned.ogg"))
  vortigo_audio:start_playback()
  for _ = 1, 60 do
    vortigo_video:poll_events()
    vortigo_video:flip()
  end
end
