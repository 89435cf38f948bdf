
-- Vellumo: the show. A flight past a seated figure and into a magazine cover that shatters, a
-- dive through a tunnel of 256 recursive polygon figures restyled at the music's marks, and five
-- credit lines that write themselves on and off. The program embeds this file and calls `main`.
--
-- The first half is a small library (tables `kor` and `path`), the second half the show: its
-- shaders, its objects and a state machine of 25 scenes run once per frame.

require("math")
require("os")
require("table")

-------------------------------------------------------------------------------------------------
-- Library
-------------------------------------------------------------------------------------------------

kor = {}
path = {}

kor.video = {}
function kor.video.set(video)
  kor.video = video
end
kor.renderer = {}
kor.version = "Version 0.500"
kor.math = { phi = (1 + 2.23606797749979) / 2 }

path.sep = package.config:sub(1, 1)

function path.isabs(p)
  return p:sub(1, 1) == "/"
end

function path.join(p1, p2, ...)
  if select("#", ...) > 0 then
    local joined = path.join(p1, p2)
    for i = 1, select("#", ...) do
      joined = path.join(joined, (select(i, ...)))
    end
    return joined
  end
  if path.isabs(p2) then
    return p2
  end
  if p1:sub(-1) ~= path.sep then
    p1 = p1 .. path.sep
  end
  return p1 .. p2
end

function kor.printf(s, ...)
  io.write(s:format(...))
end

function kor.internal_status(name, version_str)
  kor.printf("[loading] '%s' version %s\n", name, version_str)
  kor.printf("[video] %s\n", kor.video:get_opengl_version_str())
  kor.printf("[video] %d MSAA samples\n", kor.video:get_granted_msaa_samples())
  kor.printf("[video] viewport: %d x %d px\n", kor.video:get_window_width(), kor.video:get_window_height())
  if kor.video:get_fullscreen() > 0 then
    kor.printf("[video] running in fullscreen\n")
  end
  kor.printf("[done] Initialized successfully !\n")
end

-- Input codes as the window reports them.
kor.KEYS = {
  RELEASE = 0, PRESS = 1,
  KEY_SPACE = 32, KEY_APOSTROPHE = 39, KEY_COMMA = 44, KEY_MINUS = 45, KEY_PERIOD = 46, KEY_SLASH = 47,
  KEY_SEMICOLON = 59, KEY_EQUAL = 61,
  KEY_LEFT_BRACKET = 91, KEY_BACKSLASH = 92, KEY_RIGHT_BRACKET = 93, KEY_GRAVE_ACCENT = 96,
  KEY_WORLD_1 = 161, KEY_WORLD_2 = 162,
  KEY_ESCAPE = 256, KEY_ENTER = 257, KEY_TAB = 258, KEY_BACKSPACE = 259, KEY_INSERT = 260, KEY_DELETE = 261,
  KEY_RIGHT = 262, KEY_LEFT = 263, KEY_DOWN = 264, KEY_UP = 265, KEY_PAGE_UP = 266, KEY_PAGE_DOWN = 267,
  KEY_HOME = 268, KEY_END = 269,
  KEY_CAPS_LOCK = 280, KEY_SCROLL_LOCK = 281, KEY_NUM_LOCK = 282, KEY_PRINT_SCREEN = 283, KEY_PAUSE = 284,
  KEY_KP_DECIMAL = 330, KEY_KP_DIVIDE = 331, KEY_KP_MULTIPLY = 332, KEY_KP_SUBTRACT = 333, KEY_KP_ADD = 334,
  KEY_KP_ENTER = 335, KEY_KP_EQUAL = 336,
  KEY_LEFT_SHIFT = 340, KEY_LEFT_CONTROL = 341, KEY_LEFT_ALT = 342, KEY_LEFT_SUPER = 343,
  KEY_RIGHT_SHIFT = 344, KEY_RIGHT_CONTROL = 345, KEY_RIGHT_ALT = 346, KEY_RIGHT_SUPER = 347,
  KEY_MENU = 348,
}
for i = 0, 9 do
  kor.KEYS["KEY_" .. i] = 48 + i
  kor.KEYS["KEY_KP_" .. i] = 320 + i
end
for i = 0, 25 do
  kor.KEYS["KEY_" .. string.char(65 + i)] = 65 + i
end
for i = 1, 25 do
  kor.KEYS["KEY_F" .. i] = 289 + i
end
kor.KEYS.KEY_LAST = kor.KEYS.KEY_MENU

kor.MODS = { MOD_SHIFT = 0x1, MOD_CONTROL = 0x2, MOD_ALT = 0x4, MOD_SUPER = 0x8 }

kor.JOYSTICK = { JOYSTICK_LAST = 15 }
for i = 1, 16 do
  kor.JOYSTICK["JOYSTICK_" .. i] = i - 1
end

kor.MOUSE = { MOUSE_BUTTON_LAST = 7, MOUSE_BUTTON_LEFT = 0, MOUSE_BUTTON_RIGHT = 1, MOUSE_BUTTON_MIDDLE = 2 }
for i = 1, 8 do
  kor.MOUSE["MOUSE_BUTTON_" .. i] = i - 1
end

-- Colours: components in 0..1.
kor.color = {}

function kor.color.rgba_to_hsv(rgba)
  local r, g, b = rgba.x, rgba.y, rgba.z
  local max, min = math.max(r, g, b), math.min(r, g, b)
  local d = max - min
  local h = 0
  local s = max == 0 and 0 or d / max
  if max ~= min then
    if max == r then
      h = (g - b) / d + (g < b and 6 or 0)
    elseif max == g then
      h = (b - r) / d + 2
    elseif max == b then
      h = (r - g) / d + 4
    end
    h = h / 6
  end
  return vec3(h, s, max)
end

function kor.color.hsv_to_rgba(hsv)
  local h, s, v = hsv.x, hsv.y, hsv.z
  local i = math.floor(h * 6)
  local f = h * 6 - i
  local p = v * (1 - s)
  local q = v * (1 - f * s)
  local t = v * (1 - (1 - f) * s)
  i = i % 6
  local r, g, b
  if i == 0 then r, g, b = v, t, p
  elseif i == 1 then r, g, b = q, v, p
  elseif i == 2 then r, g, b = p, v, t
  elseif i == 3 then r, g, b = p, q, v
  elseif i == 4 then r, g, b = t, p, v
  else r, g, b = v, p, q
  end
  return vec4(r, g, b, 1.0)
end

kor.render = { culling = { NONE = 0, FRONT = 1, BACK = 2 } }

kor.shader = {
  shaders = {},
  shader_dir = "assets/shaders",
  type = { INVALID = -1, VERTEX = 0, GEOMETRY = 1, FRAGMENT = 2 },
}
kor.shaders = kor.shader.shaders
kor.lights = {}

-- strings: two pairs {type, source}.
function kor.shader.create_from_strings(name, strings)
  local shader = KORGLShader()
  shader:set_name(name)
  shader:create_program()
  if not shader:add_from_string(strings[1][1], strings[1][2]) then
    return false
  end
  if not shader:add_from_string(strings[2][1], strings[2][2]) then
    return false
  end
  if shader:compile() == kor.shader.type.INVALID then
    kor.printf("[loading] Failed compiling shader '%s'\n", name)
    return false
  end
  shader:add_uniforms()
  return shader
end

-- stages: pairs {type, file name in kor.shader.shader_dir}; varyings: the outputs a transform
-- feedback captures, or nil.
function kor.shader.create_from_files(name, stages, varyings)
  local shader = KORGLShader()
  shader:set_name(name)
  shader:create_program()
  for _, stage in ipairs(stages) do
    local file = path.join(kor.shader.shader_dir, stage[2])
    if not shader:add_from_file(stage[1], file) then
      kor.printf("[loading] Failed reading shader '%s'\n", file)
      return false
    end
  end
  if varyings then
    shader:add_transform_feedback_varyings(varyings)
  end
  if shader:compile() == kor.shader.type.INVALID then
    kor.printf("[loading] Failed compiling shader '%s'\n", name)
    return false
  end
  shader:add_uniforms()
  return shader
end

kor.obj = { ocular = {}, skybox = {}, plane = {}, poly = {} }

function kor.obj.ocular.create(pos, yaw, pitch, fov, aspect_ratio)
  local ocular = KOROcularView()
  ocular:set_pos(pos)
  ocular:set_up(vec3(0.0, 1.0, 0.0))
  ocular:set_yaw(yaw)
  ocular:set_pitch(pitch)
  ocular:calc_front()
  ocular:set_fov(fov)
  ocular:set_viewport_aspect_ratio(aspect_ratio)
  return ocular
end

-- texture_paths: a directory, then the six face files in cube-map order.
function kor.obj.skybox.create(shader, texture_paths)
  local faces = {}
  for i = 2, 7 do
    faces[#faces + 1] = path.join(texture_paths[1], texture_paths[i])
  end
  local texture = KORGLTexture()
  texture:load_cube_map(faces)
  local material = KORGLMaterial()
  material:set_shader(shader)
  material:set_texture(texture)
  material:set_lit(false)
  local mesh = KORRenderMesh()
  mesh:set_material(material)
  mesh:set_geometry(KORGeometry.cube_inverted())
  mesh:set_depth_tested(false)
  mesh:set_translated_by_ocular(false)
  mesh:set_has_normal_matrix(false)
  mesh:set_sort_index(-1000.0)
  mesh:init()
  return mesh
end

function kor.obj.plane.create(shader, color, rows, repeat_texture)
  local material = KORGLMaterial()
  material:set_shader(shader)
  material:set_color(color)
  local mesh = KORRenderMesh()
  mesh:set_material(material)
  mesh:set_geometry(KORGeometry.plane(rows, repeat_texture))
  mesh:init()
  return mesh
end

local function poly_config(recursion_depth, num_points, radius, child_radius_ratio, line_color, line_width)
  local config = PolyConfig()
  config.recursion_depth = recursion_depth
  config.radius = radius
  config.num_points = num_points
  config.line_color = line_color
  config.line_width = line_width
  config.draw_base = 1.0
  config.point_radius = 0.05
  config.draw_points = 0.0
  config.draw_lines = 1.0
  config.child_num_points_ratio = 1
  config.child_radius_ratio = child_radius_ratio
  return config
end

local function line_material(shader, color)
  local material = KORGLMaterial()
  material:set_shader(shader)
  material:set_color(color)
  material:set_wireframe(false)
  material:set_opacity(1.0)
  return material
end

function kor.obj.poly.create(recursion_depth, num_points, radius, child_radius_ratio, line_color, line_width)
  local poly = Poly()
  poly:set_config(poly_config(recursion_depth, num_points, radius, child_radius_ratio, line_color, line_width))
  poly:set_feedback_shader(kor.shaders.feedback)
  poly:set_line_material(line_material(kor.shaders.poly, line_color))
  poly:set_point_material(line_material(kor.shaders.point, line_color))
  poly:init()
  return poly
end

local _polys = {}
kor.poly_container = {}

function kor.poly_container.add(poly)
  _polys[#_polys + 1] = poly
end

function kor.poly_container.get_poly(index)
  return _polys[index]
end

function kor.poly_container.get_polys()
  return _polys
end

function kor.poly_container.get_poly_count()
  return #_polys
end

-------------------------------------------------------------------------------------------------
-- Shaders
-------------------------------------------------------------------------------------------------

-- The show's programs are GLSL files in the asset directory's shaders/ folder, which examples,
-- tests and a user's own shows load as well. The band program's output is captured, not drawn.
function load_shaders()
  local T = kor.shader.type
  local programs = {
    { "phong_textured", { { T.VERTEX, "lit.vert" }, { T.FRAGMENT, "lit.frag" } } },
    { "phong_textured_anim", { { T.VERTEX, "lit_anim.vert" }, { T.FRAGMENT, "lit.frag" } } },
    { "cubemap", { { T.VERTEX, "sky.vert" }, { T.FRAGMENT, "sky.frag" } } },
    { "text", { { T.VERTEX, "text.vert" }, { T.FRAGMENT, "text.frag" } } },
    { "poly", { { T.VERTEX, "band_strip.vert" }, { T.FRAGMENT, "band_strip.frag" } }, { "gl_Position" } },
    { "feedback", { { T.VERTEX, "band_draw.vert" }, { T.FRAGMENT, "band_draw.frag" } } },
  }
  for _, p in ipairs(programs) do
    local shader = kor.shader.create_from_files(p[1], p[2], p[3])
    if not shader then
      return false
    end
    kor.shaders[p[1]] = shader
  end
  return true
end

-------------------------------------------------------------------------------------------------
-- The show
-------------------------------------------------------------------------------------------------

local script_version = "1.0 release"
local AUTHORS = { "Mira Kestrel", "Tobin Ashvale" }
local HANDLES = { "kestrel", "ashvale" }
local SINGER = "Oyun Tasker"
local WEB_ADDRESS = "www.aurelune-demo.test"

local _input = vortigo_input
local _video = vortigo_video
local _audio = vortigo_audio
local _options = vortigo_options
local _asset_dir = vortigo_asset_dir

local _quit = false
local _resources = KORResourceManager()
local _renderer = KORGLRenderer()
local _paused = false
local _frametime = (1.0 / 60.0) * 1000.0
local _speeds = { 0.0025, 0.005, 0.01, 0.02, 0.03, 0.05, 0.07, 0.10, 0.15, 0.20, 0.30, 0.50, 0.70, 1.0, 2.0 }
local _active_speed = 11
_input:set_movement_speed(_speeds[_active_speed])

local _run_scene = true
local _load_textures = true
local _audio_playback = true

local _show = vortigo_show
local _stats = _options.stats ~= 0

local _state_timer
local _text_atlas, _text, _fade_text
local _end_text_cycle_count = 0
local _text_hsv = vec3(1.0, 1.0, 1.0)
local _geometry_start_depth = 100.0
local _geometry_slow_depth = 100.0 - 0.333
local _objs = {}
local _ocular_scaler
local _last_poly_depth = 0
local _oc_speed = 0.02
local _oc_axis = vec3(0.0, 0.0, 1.0)
local _oc_target = vec3(0.092563, -2.038455, -3.048009)
local _oc_target_rot = vec3(0.0, 0.0, 0.0)
local _oc_rot_axis = vec3(0.0, 0.0, 0.0)
local _oc_trans = vec3(1.0, 1.0, 1.0)
local _last_num_points = 0
local _head_offset, _tail_offset, _draw_length

local CHARSET = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVXYZ0123456789!@#$%^_&*/\\()+-=[]{},.;':\""

local function pad(s, length)
  return s .. string.rep(" ", length - #s)
end

-- The credit lines, one per scene from 21, with the fade text's colour (the running hue where none
-- is given) and both texts' position.
local CREDITS = {
  { text = pad("code: " .. HANDLES[1] .. " / " .. HANDLES[2], 33) },
  { text = "throat singing: " .. SINGER:lower(), color = vec4(196 / 255, 72 / 255, 30 / 255, 1.0),
    translation = vec3(13.0, 0.0, 8.0) },
  { text = "Powered by Korvanthium Engine", translation = vec3(15.0, 0.0, 8.0) },
  { text = WEB_ADDRESS, translation = vec3(12.0, 0.0, 8.0) },
  { text = "read vellumo, get enlightened", color = vec4(233 / 255, 141 / 255, 50 / 255, 1.0),
    translation = vec3(15.0, 0.0, 8.0) },
}

-- Columns: figures, recursion depth, points, line width, radius, child radius ratio, scale min,
-- scale max, scale frequency, start hue, hue step, depth delta, depth ratio.
local POLY_SETS = {
  { 256, 1, 4, 5.0, 260, 1.333, 0.9, 1.0, 0.6, 1.08, 0.02, 0.6, 1.2 },
  { 256, 1, 4, 5.0, 260, 1.333, 0.7, 1.0, 0.25, 1.40, 0.01, 0.3, 1.2 },
  { 256, 1, 4, 5.0, 260, 1.333, 0.9, 1.2, 0.16, 1.60, 0.01, 0.3, 1.2 },
  { 256, 1, 6, 4.5, 260, 2.200, 0.8, 1.0, 0.0230, 0.42, 0.03, 0.3, 1.2 },
  { 256, 1, 6, 4.5, 260, 2.200, 0.8, 1.0, 0.03, 0.70, 0.03, 0.3, 1.2 },
  { 256, 1, 9, 0.65, 110, 1.618, 1.0, 1.618, 0.06, 0.60, 0.0070, 0.26, 0.8 },
  { 256, 1, 16, 0.5, 130, 2.000, 0.8, 2.666, 0.005, 0.81, 0.02, 0.3, 0.7 },
  { 256, 1, 16, 0.5, 160, 2.160, 1.618, 3.000, 0.03, 0.70, 0.0160, 0.4, 0.6 },
  { 256, 1, 23, 0.36, 230, 1.618, 1.618, 4.000, 0.0015, 0.80, 0.033, 0.369, 1.0 },
  { 256, 1, 24, 0.80, 320, 2.000, 1.000, 1.618, 0.0333, 0.127, 0.014, 0.369, 1.0 },
}

-- Where the music's sections begin, in seconds, written with the track by the asset generator:
-- scenes 10 to 19 end on the third to the twelfth, the figures fade from the thirteenth and the
-- credits wait for the fourteenth.
local SECTIONS = require("music_marks")
local SCENE_END_MARKS = {}
for scene = 10, 19 do
  SCENE_END_MARKS[scene] = SECTIONS[scene - 7]
end
local FADE_MARK = SECTIONS[13]
local CREDITS_MARK = SECTIONS[14]

function setup_video()
  kor.video = _video
  _video:set_cursor_visible(false)
  kor.renderer = _renderer
  _renderer:set_msaa_samples(_video:get_msaa_samples())
  _renderer:set_sorting(true)
  _renderer:init()
end

function create_lights(scene)
  local ambient = KORLight()
  ambient:set_type(KORLight.TYPE_AMBIENT)
  scene:add_light(ambient)
  kor.lights.ambient = ambient
  local directional = KORLight()
  directional:set_type(KORLight.TYPE_DIRECTIONAL)
  scene:add_light(directional)
  kor.lights.directional = directional
end

-- Directions toward the directional light: from above aside, and for the view from below.
local OVERHEAD_LIGHT = vec3(-0.8, 0.8, 0.0)
local UNDER_LIGHT = vec3(-0.7, -0.5, 0.5)

function reset_lighting()
  kor.lights.ambient:set_color(vec4(1.0, 1.0, 1.0, 1.0))
  kor.lights.ambient:set_intensity(0.5)
  kor.lights.directional:set_color(vec4(1.0, 1.0, 1.0, 1.0))
  kor.lights.directional:set_intensity(0.9)
  kor.lights.directional:set_dir(OVERHEAD_LIGHT)
end

function create_gltf_obj(gl_mesh, shader)
  local obj = KORRenderMesh()
  obj:set_gl_mesh(gl_mesh)
  local material = KORGLMaterial()
  material:set_color(vec4(0.0, 0.3, 1.0, 1.0))
  material:set_shader(shader)
  obj:set_material(material)
  obj:add_default_uniforms()
  return obj
end

function create_poly(recursion_depth, num_points, radius, child_radius_ratio, line_color, line_width)
  local poly = Poly()
  poly:set_config(poly_config(recursion_depth, num_points, radius, child_radius_ratio, line_color, line_width))
  poly:set_feedback_shader(kor.shaders.feedback)
  poly:set_line_material(line_material(kor.shaders.poly, line_color))
  poly:init()
  return poly
end

-- The tunnel's first set of figures is made during the scene before it, a few a frame: scene 9
-- would otherwise build all of them in its first frame, which then came late. They wait here,
-- drawn by nothing, until create_polys takes them.
local _made_ahead = {}

local function make_figures_ahead(count)
  local figures, recursion, points, line_width, radius, child_ratio = table.unpack(POLY_SETS[1])
  for _ = 1, count do
    if #_made_ahead >= figures then
      return
    end
    _made_ahead[#_made_ahead + 1] = create_poly(recursion, points, radius, child_ratio, vec4(1.0, 1.0, 1.0, 1.0), line_width)
  end
end

function create_polys(scene, set_idx, depth_offset)
  local figures, recursion, points, line_width, radius, child_ratio, scale_min, scale_max, scale_freq,
        hue, hue_step, depth_delta, depth_ratio = table.unpack(POLY_SETS[set_idx])
  local points_changed = false
  if points ~= _last_num_points then
    points_changed = true
    _last_num_points = points
  end
  local depth = 0.0
  local poly
  for i = 1, figures do
    hue = hue + hue_step
    local color = kor.color.hsv_to_rgba(vec3(hue, 1.0, 0.8))
    depth = depth + depth_ratio * depth_delta
    local created = i > kor.poly_container.get_poly_count()
    if created then
      poly = set_idx == 1 and table.remove(_made_ahead)
      if poly then
        poly:set_line_color(color)
      else
        poly = create_poly(recursion, points, radius, child_ratio, color, line_width)
      end
    else
      poly = kor.poly_container.get_poly(i)
      poly:set_line_color(color)
    end
    if points_changed and not created then
      poly:reset_animation()
      poly:set_batch_mode(true)
      poly:set_radius(radius)
      poly:set_child_radius_ratio(child_ratio)
      poly:set_line_width(line_width)
      poly:set_num_points(points)
      poly:set_batch_mode(false)
      poly:update_feedback_buffers()
    end
    poly:set_depth(depth_offset + depth)
    if set_idx == 10 then
      poly:set_scale_min(scale_min)
      poly:set_scale_max(scale_max)
      poly:set_scale_freq(i % 2 == 0 and scale_freq / 6 or scale_freq)
    else
      poly:set_scale_min(scale_min - i * 0.0025)
      poly:set_scale_max(scale_max)
      poly:set_scale_freq(scale_freq + i * 0.001)
    end
    poly:set_animating(1.0)
    if created then
      scene:add(poly)
      kor.poly_container.add(poly)
    end
  end
  _last_poly_depth = poly:get_depth()
end

function reset_text_anim()
  _head_offset = 0
  _tail_offset = 0
  _draw_length = 23
  _fade_text:set_draw_count(1)
  _fade_text:set_draw_offset(0)
  _text:set_draw_count(1)
  _text:set_draw_offset(0)
end

-- Every line is stepped over the first line's length: set once, here.
local _text_anim_length = 0

local function create_text(color)
  local material = KORGLMaterial()
  material:set_shader(kor.shaders.text)
  material:set_color(color)
  local text = KORTextRenderer()
  text:set_material(material)
  text:set_font_atlas(_text_atlas)
  text:set_text(CREDITS[1].text)
  text:set_translated_by_ocular(false)
  text:set_visible(false)
  text:get_transform():set_translation(vec3(-19.0, 1.5, -10.0))
  text:init()
  return text
end

function load_text()
  _text_atlas = KORFontAtlas()
  _text_atlas:set_size(ivec2(2048, 2048))
  _text_atlas:set_font_size(230)
  _text_atlas:set_font_color(vec4(1.0, 1.0, 1.0, 1.0))
  _text_atlas:set_font_path(path.join(_asset_dir, "UnicaOne-Regular.ttf"))
  _text_atlas:set_charset(CHARSET)
  _text_atlas:init()
  _text = create_text(vec4(1.0, 1.0, 1.0, 1.0))
  _fade_text = create_text(vec4(0.4, 0.5, 0.8, 1.0))
  _text_anim_length = #CREDITS[1].text
  reset_text_anim()
end

function run_text_anim(cycle)
  local len = _text_anim_length
  local completed = false
  if _head_offset < len then
    _head_offset = _head_offset + 1
  end
  if _head_offset > _draw_length then
    _tail_offset = _tail_offset + 1
    if _tail_offset > len then
      completed = true
      if cycle then
        _head_offset = 0
        _tail_offset = 0
      end
    end
  end
  _fade_text:set_draw_offset(_head_offset)
  _text:set_draw_count(_head_offset - _tail_offset)
  _text:set_draw_offset(_tail_offset)
  return completed
end

local function set_camera(ocular, pos, rotation)
  ocular:set_pos(pos)
  ocular:set_axis_rotation(rotation)
  ocular:calc_front()
end

local function set_motion(speed, axis)
  _oc_speed = speed
  _oc_axis = axis
  _oc_trans = vec3(axis.x * speed, axis.y * speed, axis.z * speed)
end

local function set_credit_translation(translation)
  _text:get_transform():set_translation(translation)
  _fade_text:get_transform():set_translation(translation)
end

-- Scenes 13 to 20 fly on along the tunnel at these speeds.
local TUNNEL_SPEEDS = { [13] = 0.020, [14] = 0.018, [15] = 0.010, [16] = 0.008, [17] = 0.006, [18] = 0.005,
                        [19] = 0.004, [20] = 0.030 }
local TUNNEL_SETS = { [11] = { 2, _geometry_start_depth }, [12] = { 3, 135.32 / 2.0 }, [13] = { 4, 160.32 / 2.0 },
                      [14] = { 5, 195.32 / 2.0 }, [15] = { 6, 220.32 / 2.0 }, [16] = { 7, 260.0 / 2.0 },
                      [17] = { 8, 280.0 / 2.0 }, [18] = { 9, 300.0 / 2.0 }, [19] = { 10, 300.0 / 2.0 } }

function setup_scene(scene, ocular, ctx, index)
  if index == 1 then
    set_camera(ocular, vec3(0.092563, -2.755527, -2.078926), vec3(-90, 36.5, 0.0))
    set_motion(0.005, vec3(0.0, 0.1, -1.0))
    _oc_target = vec3(0.092563, -2.420551, -5.428957)
    -- The camera rises toward the cushion from below, where the light above never reaches: a
    -- light from below and aside carves the petals and the knees' undersides out of the shadow.
    kor.lights.directional:set_dir(UNDER_LIGHT)
  elseif index == 2 then
    set_camera(ocular, vec3(0.042803, 3.399600, -6.798569), vec3(-91.85, -8.60001, 0))
    set_motion(0.0040, vec3(0.0, -1.0, 1.0))
    _oc_target = vec3(0.042803, 0.722106, -4.121008)
    kor.lights.directional:set_dir(OVERHEAD_LIGHT)
  elseif index == 3 then
    set_camera(ocular, vec3(0.114864, 0.988136, -13.303073), vec3(-269.8, 19.3, 0))
    set_motion(0.016, vec3(0.0, 0.488, 0.288))
    _oc_rot_axis = vec3(0.0, 0.3, 0.0)
    _oc_target = vec3(-0.033486, 6.402674, -11.507290)
    _oc_target_rot = vec3(-271.3, -52, 0)
  elseif index == 4 then
    set_camera(ocular, vec3(0.114864, 9.046052, -8.547458), vec3(-269.8, -52.0298, 0))
    set_motion(0.05, vec3(0.0, -0.396, 0.400))
    _oc_rot_axis = vec3(0.0, 0.4, 0.0)
    _oc_target = vec3(0.124051, 1.079425, -1.188522)
    _oc_target_rot = vec3(-269.85, -79.0602, 0)
  elseif index == 8 then
    set_motion(0.180, vec3(0.0, -0.7, 0.4))
  elseif index == 9 then
    reset_lighting()
    set_camera(ocular, vec3(0.0, 0.0, 0.0), vec3(90, 0.0, 0))
    set_motion(0.280, vec3(0.0, 0.0, 1.0))
    _oc_target = vec3(0.0, 0.0, 10.0)
    scene:remove(_objs.buddha)
    scene:remove(_objs.plane)
    create_polys(scene, 1, _geometry_start_depth)
    _ocular_scaler:set_min_scale(0.0)
    _ocular_scaler:set_max_scale(1.0)
    _ocular_scaler:set_freq(0.05)
  elseif index == 10 then
    set_camera(ocular, vec3(0.0, 0.0, _geometry_slow_depth), vec3(90, 0.0, 0))
    set_motion(0.012, vec3(0.0, 0.0, 1.0))
    _oc_target = vec3(0.0, 0.0, 10.0)
  elseif index >= 11 and index <= 20 then
    if index == 13 then
      set_camera(ocular, vec3(0.0, 0.0, 116.768478), vec3(90, 0.0, 0))
    elseif index == 19 then
      set_camera(ocular, vec3(0.0, 0.0, 157.041931), vec3(90, 0.0, 0))
    end
    if TUNNEL_SPEEDS[index] then
      set_motion(TUNNEL_SPEEDS[index], vec3(0.0, 0.0, 1.0))
    end
    if TUNNEL_SETS[index] then
      local set = TUNNEL_SETS[index]
      create_polys(scene, set[1], set[2])
    end
  elseif index == 21 then
    set_camera(ocular, vec3(0.0, 0.0, 600.0), vec3(90, 0.0, 0))
    scene:add(_text)
    scene:add(_fade_text)
    _text_vis = false
    reset_text_anim()
    set_credit_translation(vec3(12.0, 0.0, 8.0))
    _text:get_transform():set_rotation_deg(vec3(0.0, 180.0, 0.0))
    _fade_text:get_transform():set_rotation_deg(vec3(0.0, 180.0, 0.0))
  elseif index >= 22 and index <= 25 then
    local credit = CREDITS[index - 20]
    reset_text_anim()
    _text:set_text(credit.text)
    _fade_text:set_text(credit.text)
    local color = credit.color or kor.color.hsv_to_rgba(_text_hsv)
    _fade_text:get_material():set_color(color)
    set_credit_translation(credit.translation)
  end
end

-- One text step on every `period`-th frame of the show; true when it completes the cycle.
local function text_step(ctx, period)
  if _text_vis and ctx.elapsed_frames % period == 0 then
    return run_text_anim(false)
  end
  return false
end

function run_scene(scene, ocular, ctx, index)
  local pos = ocular:get_pos()
  ocular:calc_front()
  local function move()
    ocular:translate(_oc_trans)
  end

  if index == 1 then
    move()
    return ctx.elapsed_time > 12.00
  elseif index == 2 then
    move()
    return ctx.elapsed_time > 25.00 - 12.00
  elseif index == 3 then
    if ctx.elapsed_time < 30.20 - (25.00 - 12.00) then
      move()
      if ocular:get_pitch() >= _oc_target_rot.y then
        ocular:set_pitch(ocular:get_pitch() - 0.07)
      end
      return false
    end
    return true
  elseif index == 4 then
    move()
    if ocular:get_pitch() >= _oc_target_rot.y then
      ocular:set_pitch(ocular:get_pitch() - 0.08)
    end
    return pos.y <= _oc_target.y and pos.z >= _oc_target.z and ocular:get_pitch() <= _oc_target_rot.y
  elseif index == 5 then
    -- The scene ends on the frame the light reaches its level, not on one after it that would
    -- show the same picture again.
    local intensity = kor.lights.ambient:get_intensity()
    if intensity < 0.9 then
      kor.lights.ambient:set_intensity(intensity + 0.0025)
    end
    return kor.lights.ambient:get_intensity() >= 0.9
  elseif index == 6 then
    _objs.plane:set_modules(1)
    return true
  elseif index == 7 then
    -- Five seconds, 300 frames, of its own: the clock has run since scene 6, a frame before it.
    return _state_timer:get_elapsed_time() > 5.0 + 0.5 / 60.0
  elseif index == 8 then
    make_figures_ahead(8)
    move()
    -- Past the figure only the sky is left, which a move alone does not change: the dive turns.
    ocular:set_yaw(ocular:get_yaw() + 0.1)
    return pos.z > 5.482547
  elseif index == 9 then
    _ocular_scaler:inc_phase(ctx.frametime)
    _oc_trans.z = math.abs(0.600 - _ocular_scaler:get_cosine_eased_phase())
    move()
    return ocular:get_pos().z > _geometry_slow_depth
  elseif index >= 10 and index <= 19 then
    move()
    return _audio:get_position() > 1000 * SCENE_END_MARKS[index]
  elseif index == 20 then
    move()
    if _audio:get_position() > 1000.0 * FADE_MARK then
      ctx.opacity = ctx.opacity - 0.0023
      return ctx.opacity <= 0.0
    end
    return false
  elseif index == 21 then
    if _audio:get_position() > 1000.0 * CREDITS_MARK and not _text_vis then
      _text_vis = true
      _text:set_visible(true)
      _fade_text:set_visible(true)
    end
    return text_step(ctx, 6)
  elseif index == 22 then
    return text_step(ctx, 5)
  elseif index == 23 or index == 24 then
    local completed = false
    if _text_vis and ctx.elapsed_frames % 6 == 0 then
      completed = run_text_anim(false)
      local color = kor.color.hsv_to_rgba(_text_hsv)
      _text_hsv.x = _text_hsv.x + 1.0 / 18.0
      _fade_text:get_material():set_color(color)
    end
    return completed
  elseif index == 25 then
    if _end_text_cycle_count >= 1 then
      local translation = _text:get_transform():get_translation()
      translation.z = translation.z + 0.02
      _fade_text:get_transform():set_translation(translation)
    end
    if _text_vis and ctx.elapsed_frames % 4 == 0 and run_text_anim(false) then
      _end_text_cycle_count = _end_text_cycle_count + 1
      if _end_text_cycle_count <= 3 then
        reset_text_anim()
      end
      return _end_text_cycle_count >= 4
    end
    return false
  end
  return true
end

function handle_custom_key_events(ocular, scene)
  if _input:key_pressed(kor.KEYS.KEY_ESCAPE) == 1 then
    _quit = true
  end
end

local function trace_scene(index)
  -- The host prints the --trace-scenes line.
  if type(index) == "number" then
    _show:set_scene(index)
  end
  -- With --stats: the script's own memory at every scene change, after full collections (the
  -- second frees what the first only finalised), so growth across the show shows and garbage
  -- does not.
  if _stats then
    collectgarbage("collect")
    collectgarbage("collect")
    kor.printf("lua: scene %s, %.1f KiB\n", index, collectgarbage("count"))
  end
end

-- Start-up phases for --stats, in milliseconds of the monotonic clock (a frame timer's
-- begin_frame answers the time since its last end_frame).
local _phase_clock = KORFrameTimer()
local function startup_phase(name)
  if _stats then
    kor.printf("startup: %-24s %8.1f ms\n", name, _phase_clock:begin_frame())
  end
  _phase_clock:end_frame(0)
end

function main()
  _phase_clock:end_frame(0)
  kor.shader.shader_dir = path.join(_asset_dir, "shaders")
  setup_video()
  kor.internal_status("Aurelune by " .. AUTHORS[1] .. " & " .. AUTHORS[2], script_version)
  startup_phase("renderer")
  if not load_shaders() then
    os.exit(2)
  end
  startup_phase("shaders")

  if _audio_playback then
    local music = path.join(_asset_dir, "demo_final_tuned.ogg")
    -- The engine says why in one line; the show plays on without music.
    if not _audio:load_file(music) then
      _audio_playback = false
    end
  end
  startup_phase("music")

  local ocular = kor.obj.ocular.create(vec3(0.092563, -1.387435, -3.927794), -90.0, 36.5, 100.0,
                                       _video:get_viewport_aspect_ratio())
  local scene = KORRenderScene()
  local ctx = _renderer:get_context()
  ctx.bg_color = vec4(1.0 / (255 / 11), 1.0 / (255 / 35), 1.0 / (255 / 74), 1.0)

  _state_timer = KORFrameTimer()
  local frame_time = 1.0 / 60.0
  local frames = 0
  _ocular_scaler = KORScaler()
  load_text()
  startup_phase("font atlas and texts")
  create_lights(scene)
  reset_lighting()

  if _load_textures then
    _objs.skybox = kor.obj.skybox.create(kor.shaders.cubemap, { _asset_dir, "starsLF.png", "starsRT.png",
                                         "starsUP.png", "starsDN.png", "starsBK.png", "starsFT.png" })
    scene:add(_objs.skybox)
  end
  startup_phase("skybox textures")

  local buddha_mesh = KORGLTFLoader():load_gl_mesh(kor.shaders.phong_textured, path.join(_asset_dir, "buddha.gltf"))
  local buddha = create_gltf_obj(buddha_mesh, kor.shaders.phong_textured)
  local stone = KORGLTexture()
  stone:load_from_file(path.join(_asset_dir, "stone.png"))
  buddha:get_material():set_needs_update(false)
  buddha:get_material():set_texture(stone)
  buddha:get_transform():set_scaling(vec3(0.01, 0.01, 0.01))
  buddha:get_transform():set_translation(vec3(5.0, 0.0, -8.0))
  _objs.buddha = buddha
  scene:add(buddha)
  startup_phase("model")

  local plane = kor.obj.plane.create(kor.shaders.phong_textured_anim, vec4(1.0, 1.0, 1.0, 1.0), 80, false)
  local cover = KORGLTexture()
  cover:load_from_file(path.join(_asset_dir, "kansi.png"))
  plane:get_material():set_needs_update(false)
  plane:get_material():set_texture(cover)
  plane:get_transform():set_scaling(vec3(10.0, 10.0, 14.0))
  plane:get_transform():set_translation(vec3(0.0, -4.5, 2.5))
  plane:get_transform():set_rotation_deg(vec3(-90.0, 0.0, -180.0))
  _objs.plane = plane
  scene:add(plane)
  startup_phase("plane")

  local index = 1
  setup_scene(scene, ocular, ctx, index)

  -- Started even without a track: the position it reports is the show's frame clock, which the
  -- later scenes end on.
  _audio:start_playback()
  startup_phase("scene set-up")
  trace_scene(index)

  while not _quit do
    _state_timer:begin_frame()
    _video:poll_events()
    handle_custom_key_events(ocular, scene)
    if not _paused then
      ctx.elapsed_time = _state_timer:get_elapsed_time()
      ctx.elapsed_frames = frames
      ctx.frame_mul = (1.0 / 60.0) * _frametime
      ctx.frametime = _frametime
      if _run_scene and run_scene(scene, ocular, ctx, index) then
        index = index + 1
        -- The cover's shaking runs on the scene clock from scene 6, when it begins, to the end
        -- of scene 8: restarted in between, two frames in a row would show it at the same time.
        if index ~= 7 and index ~= 8 then
          _state_timer:reset()
        end
        if index < 26 then
          setup_scene(scene, ocular, ctx, index)
          trace_scene(index)
        else
          _quit = true
        end
      end
    end
    _renderer:render(scene, ctx, ocular)
    if _video:should_close_window() > 0 then
      _quit = true
    end
    _video:flip()
    _state_timer:end_frame(frame_time)
    frames = frames + 1
  end
  trace_scene("end")
end
