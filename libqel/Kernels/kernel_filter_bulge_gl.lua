local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "bulge"

kernel.vertexData =
{
	{
		name = "intensity",
		default = 1,
		min = 0,
		max = 1,
		index = 0,
	},
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV vec2 p = texCoord - 0.5;
	P_UV float radius = length( p );
	P_UV float angle = atan( p.x, p.y );
	P_UV float bulged = pow( radius, v_UserData.x );
	P_UV vec2 uv = 0.5 + bulged * vec2( sin( angle ), cos( angle ) );
	return KorvelColorScale( texture2D( u_FillSampler0, uv ) );
}
]]

return kernel
