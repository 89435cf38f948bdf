-- A lit, textured, spinning cube in a skybox, with the camera circling it.
--   build/aurelune -f -x 960 -y 540 -s examples/lit_cube.lua
-- Textures are read from the folder this script is in: crate.png for the cube and
-- sky_px.png, sky_nx.png, sky_py.png, sky_ny.png, sky_pz.png, sky_nz.png for the sky.
-- Escape or closing the window ends it; so does the frame limit given as LIT_CUBE_FRAMES.

local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
local frame_limit = tonumber(os.getenv("LIT_CUBE_FRAMES") or "")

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

  local crate = KORGLTexture()
  crate:load_from_file(here .. "crate.png")
  local cube = mesh(KORGeometry.cube(), program("lit", "lit.vert", "lit.frag"), crate)

  local sky_texture = KORGLTexture()
  sky_texture:load_cube_map({ here .. "sky_px.png", here .. "sky_nx.png", here .. "sky_py.png",
                              here .. "sky_ny.png", here .. "sky_pz.png", here .. "sky_nz.png" })
  -- Drawn first, around the eye, without depth: everything else is in front of it.
  local sky = mesh(KORGeometry.cube_inverted(), program("sky", "sky.vert", "sky.frag"), sky_texture,
    function(object)
      object:get_material():set_lit(false)
      object:set_depth_tested(false)
      object:set_translated_by_ocular(false)
      object:set_has_normal_matrix(false)
      object:set_sort_index(-1000)
    end)

  local scene = KORRenderScene()
  scene:add(sky)
  scene:add(cube)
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
    renderer:render(scene, context, camera)
    vortigo_video:flip()
    timer:end_frame(1 / 60)
    if frame_limit and timer:get_elapsed_frames() >= frame_limit then break end
  end
  print(("lit_cube: %d frames"):format(timer:get_elapsed_frames()))
end
