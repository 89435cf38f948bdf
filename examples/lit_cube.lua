-- A lit, textured, spinning cube in a skybox, with the camera circling it.
--   build/aurelune -f -x 960 -y 540 -s examples/lit_cube.lua
-- Textures are read from the folder this script is in: crate.png for the cube and
-- sky_px.png, sky_nx.png, sky_py.png, sky_ny.png, sky_pz.png, sky_nz.png for the sky.
-- Escape or closing the window ends it; so does the frame limit given as LIT_CUBE_FRAMES.

local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
local frame_limit = tonumber(os.getenv("LIT_CUBE_FRAMES") or "")

local VERTEX = [[#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 2) in vec2 a_texcoord;
layout(location = 3) in vec3 a_normal;
uniform mat4 u_model_view_projection_matrix;
out vec3 f_normal;
out vec2 f_texcoord;
void main() {
  f_normal = a_normal;
  f_texcoord = a_texcoord;
  gl_Position = u_model_view_projection_matrix * vec4(a_position, 1.0);
}]]

local FRAGMENT = [[#version 330 core
struct lightSource { vec3 pos; vec3 dir; vec3 color; float intensity; };
uniform mat3 u_normal_matrix;
uniform lightSource u_ambient;
uniform lightSource u_light;
uniform sampler2D u_diffuse;
in vec3 f_normal;
in vec2 f_texcoord;
out vec4 outColor;
void main() {
  vec3 normal = normalize(u_normal_matrix * f_normal);
  vec3 light = u_ambient.color * u_ambient.intensity
             + max(0.0, dot(normal, u_light.dir)) * u_light.color * u_light.intensity;
  outColor = vec4(min(texture(u_diffuse, f_texcoord).rgb * light, vec3(1.0)), 1.0);
}]]

local SKY_VERTEX = [[#version 330 core
layout(location = 0) in vec3 a_position;
uniform mat4 u_model_view_projection_matrix;
out vec3 f_texcoord;
void main() {
  f_texcoord = a_position;
  gl_Position = u_model_view_projection_matrix * vec4(a_position, 1.0);
}]]

local SKY_FRAGMENT = [[#version 330 core
uniform samplerCube u_diffuse;
in vec3 f_texcoord;
out vec4 outColor;
void main() { outColor = vec4(texture(u_diffuse, f_texcoord).rgb, 1.0); }]]

local function program(name, vertex, fragment)
  local shader = KORGLShader()
  shader:set_name(name)
  shader:create_program()
  assert(shader:add_from_string(0, vertex) and shader:add_from_string(2, fragment), name .. " did not compile")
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
  local cube = mesh(KORGeometry.cube(), program("lit", VERTEX, FRAGMENT), crate)

  local sky_texture = KORGLTexture()
  sky_texture:load_cube_map({ here .. "sky_px.png", here .. "sky_nx.png", here .. "sky_py.png",
                              here .. "sky_ny.png", here .. "sky_pz.png", here .. "sky_nz.png" })
  -- Drawn first, around the eye, without depth: everything else is in front of it.
  local sky = mesh(KORGeometry.cube_inverted(), program("sky", SKY_VERTEX, SKY_FRAGMENT), sky_texture,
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
