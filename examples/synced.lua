-- A cube that jumps on every beat of the show's music and changes colour at every section.
--   build/aurelune -f -x 960 -y 540 -s synced
local marks = require("music_marks")   -- section starts in seconds; marks.beat: their beat lengths

local function beat_of(seconds)         -- section number, and beats since its start
  local s = 1
  while marks[s + 1] and seconds >= marks[s + 1] do s = s + 1 end
  return s, (seconds - marks[s]) / marks.beat[s]
end

function main()
  local dir = vortigo_asset_dir .. "/"
  local lit = KORResourceManager():load_shader("lit", dir .. "shaders/lit.vert", dir .. "shaders/lit.frag")
  local texture = KORGLTexture()
  assert(lit and texture:load_from_file(dir .. "white.png"))
  local material = KORGLMaterial()
  material:set_shader(lit)
  material:set_texture(texture)
  local cube = KORRenderMesh()
  cube:set_material(material)
  cube:set_geometry(KORGeometry.cube())
  cube:init()

  local scene, renderer, camera = KORRenderScene(), KORGLRenderer(), KOROcularView()
  scene:add(cube)
  local ambient, sun = KORLight(), KORLight()   -- ambient (the default type) and directional
  ambient:set_intensity(0.3)
  sun:set_type(KORLight.TYPE_DIRECTIONAL)
  sun:set_dir(vec3(0.3, 0.6, 0.8))             -- the direction towards the light
  scene:add_light(ambient)
  scene:add_light(sun)
  renderer:init()
  local context = renderer:get_context()
  camera:set_viewport_aspect_ratio(vortigo_video:get_viewport_aspect_ratio())
  camera:set_pos(vec3(0, 0, 3))
  camera:set_axis_rotation(vec3(-90, 0, 0))   -- looking along -Z

  vortigo_audio:load_file(dir .. "demo_final_tuned.ogg")
  vortigo_audio:start_playback()
  while vortigo_video:should_close_window() == 0 do
    vortigo_video:poll_events()
    if vortigo_input:key_pressed(256) ~= 0 then break end
    local section, beat = beat_of(vortigo_audio:get_position() / 1000)
    local jump = math.exp(-6 * (beat % 1))   -- 1 on the beat, falling away until the next
    cube:get_transform():set_scaling(vec3(0.8 + 0.4 * jump, 0.8 + 0.4 * jump, 0.8 + 0.4 * jump))
    cube:get_transform():set_rotation(vec3(0.5 + 0.3 * beat, 0.7 + 0.5 * beat, 0))
    context.bg_color = vec4(0.1 * (section % 3), 0.05 * (section % 5), 0.25, 1)
    renderer:render(scene, context, camera)
    vortigo_video:flip()
  end
end
