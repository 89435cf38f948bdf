-- A lit, textured, spinning cube in the show's starfield, with the camera circling it, and a
-- title and a clock fixed to the window that the camera's turns do not move.
--   build/aurelune -f -x 960 -y 540 -s lit_cube        (or: build/aurelune examples/lit_cube.lua)
-- Everything it reads ships with the show: the cover picture, the six star images and the font
-- in the asset folder, and the lit, sky and text programs in its shaders/. Escape, closing the
-- window or --frames N ends it.

-- The engine's lit and sky programs, as the show uses them, from the asset folder's shaders/.
local function program(name, vertex, fragment)
  local dir = vortigo_asset_dir .. "/shaders/"
  local shader = KORGLShader()
  shader:set_name(name)
  shader:create_program()
  assert(shader:add_from_file(0, dir .. vertex) and shader:add_from_file(2, dir .. fragment), name .. " did not compile")
  assert(shader:compile() ~= -1, name .. " did not link")
  shader:add_uniforms()
  return shader
end

-- A line of text fixed to the window: `place` puts it there (see set_screen_position and the
-- other set_screen_ methods of KORTextRenderer).
local function screen_text(atlas, shader, text, color, place)
  local material = KORGLMaterial()
  material:set_shader(shader)
  material:set_color(color)
  local line = KORTextRenderer()
  line:set_material(material)
  line:set_font_atlas(atlas)
  line:set_text(text)
  assert(line:init())
  place(line)
  return line
end

local function mesh(geometry, shader, texture, setup)
  local material = KORGLMaterial()
  material:set_shader(shader)
  material:set_texture(texture)
  local object = KORRenderMesh()
  object:set_material(material)
  object:set_geometry(geometry)
  if setup then setup(object) end
  assert(object:init() ~= 0)
  return object
end

function main()
  local renderer = KORGLRenderer()
  renderer:init()
  local context = renderer:get_context()
  context.bg_color = vec4(0.05, 0.08, 0.15, 1.0)

  local cover = KORGLTexture()
  assert(cover:load_from_file(vortigo_asset_dir .. "/kansi.png"))
  local cube = mesh(KORGeometry.cube(), program("lit", "lit.vert", "lit.frag"), cover)

  -- Faces in the order +X, -X, +Y, -Y, +Z, -Z; the star images are named for the show's eye.
  local faces = {}
  for i, name in ipairs({ "LF", "RT", "UP", "DN", "BK", "FT" }) do
    faces[i] = vortigo_asset_dir .. "/stars" .. name .. ".png"
  end
  local sky_texture = KORGLTexture()
  assert(sky_texture:load_cube_map(faces))
  -- Drawn first, around the eye, without depth: everything else is in front of it.
  local sky = mesh(KORGeometry.cube_inverted(), program("sky", "sky.vert", "sky.frag"), sky_texture,
    function(object)
      object:get_material():set_lit(false)
      object:set_depth_tested(false)
      object:set_translated_by_ocular(false)
      object:set_has_normal_matrix(false)
      object:set_sort_index(-1000)
    end)

  -- The atlas holds every character the two lines will show.
  local atlas = KORFontAtlas()
  atlas:set_size(ivec2(512, 512))
  atlas:set_font_size(64)
  atlas:set_font_path(vortigo_asset_dir .. "/UnicaOne-Regular.ttf")
  atlas:set_charset("A LIT CUBE 0123456789.sframe")
  assert(atlas:init() ~= 0, "the font did not load")
  local text_program = program("text", "text.vert", "text.frag")
  -- Centred near the bottom, a tenth of the window's height, whatever the window's size.
  local title = screen_text(atlas, text_program, "A LIT CUBE", vec4(1.0, 0.85, 0.4, 1.0), function(line)
    line:set_screen_position_normalised(0.5, 0.95)
    line:set_screen_anchor(0.5, 1.0)
    line:set_screen_size_normalised(0.1)
  end)
  -- 16 pixels from the top-left corner, 24 pixels high.
  local clock = screen_text(atlas, text_program, "0.0 s", vec4(0.8, 0.9, 1.0, 1.0), function(line)
    line:set_screen_position(16, 16)
    line:set_screen_size(24)
  end)

  local scene = KORRenderScene()
  scene:add(sky)
  scene:add(cube)
  -- Fixed to the window, they are drawn over the scene wherever they are in the list.
  scene:add(title)
  scene:add(clock)
  local ambient = KORLight()
  ambient:set_intensity(0.35)
  local sun = KORLight()
  sun:set_type(KORLight.TYPE_DIRECTIONAL)
  sun:set_dir(vec3(0.4, 0.7, 0.6))
  sun:set_intensity(0.9)
  scene:add_light(ambient)
  scene:add_light(sun)

  local camera = KOROcularView()
  camera:set_viewport_aspect_ratio(vortigo_video:get_viewport_aspect_ratio())
  camera:set_fov(60)

  local timer = KORFrameTimer()
  while vortigo_video:should_close_window() == 0 do
    timer:begin_frame()
    vortigo_video:poll_events()
    if vortigo_input:key_pressed(256) ~= 0 then break end
    local t = timer:get_elapsed_time()
    -- Circle the cube at a distance of 3, looking at it.
    local angle = t * 0.5
    camera:set_pos(vec3(3 * math.cos(angle), 0.8, 3 * math.sin(angle)))
    camera:set_axis_rotation(vec3(math.deg(angle) + 180, -15, 0))
    cube:get_transform():set_rotation(vec3(t * 0.7, t, 0))
    clock:set_text(("%.1f s  frame %d"):format(t, timer:get_elapsed_frames()))
    renderer:render(scene, context, camera)
    vortigo_video:flip()
    timer:end_frame(1 / 60)
  end
  print(("lit_cube: %d frames"):format(timer:get_elapsed_frames()))
end
