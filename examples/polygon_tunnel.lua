-- A tunnel of recursive polygon figures the camera flies through, pulsing and turning.
--   build/aurelune -f -x 960 -y 540 -s polygon_tunnel
-- Escape, closing the window or --frames N ends it.

-- The show's band programs from the asset folder's shaders/: band_strip.vert (with its
-- band_strip.frag, which never runs) generates one polygon's band, captured; band_draw.vert and
-- band_draw.frag draw the captured bands, a level's bands in one call.
local function program(stages, capture)
  local shader = KORGLShader()
  shader:create_program()
  for _, stage in ipairs(stages) do
    assert(shader:add_from_file(stage[1], vortigo_asset_dir .. "/shaders/" .. stage[2]), stage[2])
  end
  if capture then shader:add_transform_feedback_varyings({ "gl_Position" }) end
  assert(shader:compile() ~= -1)
  shader:add_uniforms()
  return shader
end

function main()
  local band = program({ { 0, "band_strip.vert" }, { 2, "band_strip.frag" } }, true)
  local draw = program({ { 0, "band_draw.vert" }, { 2, "band_draw.frag" } })

  local renderer = KORGLRenderer()
  renderer:set_cull_mode(0)
  renderer:init()
  local context = renderer:get_context()
  context.bg_color = vec4(11 / 255, 35 / 255, 74 / 255, 1.0)
  local scene = KORRenderScene()

  local figures = {}
  for i = 0, 23 do
    local cfg = PolyConfig()
    cfg.num_points = 3 + i % 4
    cfg.recursion_depth = 1
    cfg.radius = 260
    cfg.line_width = 6
    cfg.depth = -i * 2.5
    cfg.origo_x = 120 * math.sin(i * 0.6)
    cfg.origo_y = 120 * math.cos(i * 0.4)
    cfg.animating = 1
    cfg.anim_rotating = 1
    cfg.scale_min = 0.8
    cfg.scale_freq = 0.5
    local material = KORGLMaterial()
    material:set_shader(band)
    local hue = i / 24
    material:set_color(vec4(0.6 + 0.4 * math.sin(6.28 * hue), 0.6 + 0.4 * math.sin(6.28 * hue + 2.1),
                            0.6 + 0.4 * math.sin(6.28 * hue + 4.2), 1.0))
    local poly = Poly()
    poly:set_config(cfg)
    poly:set_line_material(material)
    poly:set_feedback_shader(draw)
    poly:init()
    poly:set_rot_velocity(20 + 10 * (i % 3))
    scene:add(poly)
    figures[#figures + 1] = poly
  end

  local camera = KOROcularView()
  camera:set_viewport_aspect_ratio(vortigo_video:get_viewport_aspect_ratio())
  camera:set_pos(vec3(0, 0, 6))
  camera:set_axis_rotation(vec3(-90, 0, 0))

  local timer = KORFrameTimer()
  local modifier = PolyModifier()
  while vortigo_video:should_close_window() == 0 do
    timer:begin_frame()
    vortigo_video:poll_events()
    if vortigo_input:key_pressed(256) ~= 0 then break end
    context.frametime = 1000 / 60
    camera:translate(vec3(0, 0, -0.02))
    local frame = timer:get_elapsed_frames()
    if frame % 90 == 89 then
      -- Every second and a half, one more point for every figure, and a flash.
      modifier:set_group_param(figures, PolyConfig.PARAM_NUMPOINTS, PolyModifier.OPER_ADD, 1)
      for _, poly in ipairs(figures) do poly:trigger_outline() end
    end
    renderer:render(scene, context, camera)
    vortigo_video:flip()
    timer:end_frame(1 / 60)
  end
  print(("polygon_tunnel: %d frames"):format(timer:get_elapsed_frames()))
end
