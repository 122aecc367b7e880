local kernel = {}

kernel.language = "glsl"
kernel.category = "composite"
kernel.name = "pinLight"

kernel.vertexData =
{
	{
		name = "alpha",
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
	P_COLOR vec4 base = texture2D( u_FillSampler0, texCoord );
	P_COLOR vec4 blend = texture2D( u_FillSampler1, texCoord );
	P_COLOR vec4 result = ( dot( blend.rgb, vec3( 0.2125, 0.7154, 0.0721 ) ) <= 0.5 )
		? min( base, 2.0 * blend )
		: max( base, 2.0 * ( blend - vec4( 0.5 ) ) );
	return KorvelColorScale( mix( base, result, v_UserData.x ) );
}
]]

return kernel
