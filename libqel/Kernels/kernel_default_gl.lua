-- The default kernel: positions unchanged, the fill texture times the
-- colour. It also supplies whichever function a kernel leaves out.
local kernel = {}

kernel.language = "glsl"
kernel.category = "default"
kernel.name = "default"

kernel.vertex = [[
P_POSITION vec2 VertexKernel( P_POSITION vec2 position )
{
	return position;
}
]]

kernel.fragment = [[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 texColor = texture2D( u_FillSampler0, texCoord );
	return KorvelColorScale( texColor );
}
]]

return kernel
