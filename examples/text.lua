-- A line of text that counts the seconds, in the show's font.
--   build/aurelune -f -x 960 -y 540 -s text
-- The font is in the asset folder and the text program in its shaders/. Escape, closing the
-- window or --frames N ends it.

function main()
  local shaders = vortigo_asset_dir .. "/shaders/"
  local program = KORResourceManager():load_shader("text", shaders .. "text.vert", shaders .. "text.frag")
  assert(program, "the text program did not build")

  local renderer = KORGLRenderer()
  renderer:init()
  local context = renderer:get_context()
  context.bg_color = vec4(0.04, 0.05, 0.12, 1.0)

  -- The atlas holds every character the text will ever show: only what is in it when the
  -- text's init runs reaches the GPU.
  local atlas = KORFontAtlas()
  atlas:set_size(ivec2(512, 512))
  atlas:set_font_size(64)
  atlas:set_font_path(vortigo_asset_dir .. "/UnicaOne-Regular.ttf")
  atlas:set_charset("0123456789 seconds")
  assert(atlas:init() ~= 0, "the font did not load")

  -- The glyphs take the material's colour; the atlas only says how much of each pixel they cover.
  local material = KORGLMaterial()
  material:set_shader(program)
  material:set_color(vec4(1.0, 0.8, 0.3, 1.0))
  local text = KORTextRenderer()
  text:set_material(material)
  text:set_font_atlas(atlas)
  text:set_text("0 seconds")
  text:init()   -- scales the text by 0.01: a 64-pixel font is 0.64 units tall
  text:get_transform():set_translation(vec3(-1.3, -0.2, -4.0))

  local scene = KORRenderScene()
  scene:add(text)
  local camera = KOROcularView()
  camera:set_viewport_aspect_ratio(vortigo_video:get_viewport_aspect_ratio())
  camera:set_fov(45)
  camera:set_pos(vec3(0, 0, 0))
  camera:set_axis_rotation(vec3(-90, 0, 0))   -- looking along -Z

  local timer = KORFrameTimer()
  while vortigo_video:should_close_window() == 0 do
    timer:begin_frame()
    vortigo_video:poll_events()
    if vortigo_input:key_pressed(256) ~= 0 then break end
    text:set_text(("%d seconds"):format(math.floor(timer:get_elapsed_time())))
    renderer:render(scene, context, camera)
    vortigo_video:flip()
    timer:end_frame(1 / 60)
  end
end
