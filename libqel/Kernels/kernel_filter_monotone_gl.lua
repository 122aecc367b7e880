local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "monotone"

kernel.vertexData =
{
	{
		name = "r",
		default = 0,
		min = 0,
		max = 1,
		index = 0,
	},
	{
		name = "g",
		default = 0,
		min = 0,
		max = 1,
		index = 1,
	},
	{
		name = "b",
		default = 0,
		min = 0,
		max = 1,
		index = 2,
	},
	{
		name = "a",
		default = 1,
		min = 0,
		max = 1,
		index = 3,
	},
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 texColor = texture2D( u_FillSampler0, texCoord );
	P_COLOR float luminance = dot( texColor.rgb, vec3( 0.2125, 0.7154, 0.0721 ) );
	P_COLOR vec3 tint = v_UserData.rgb;
	P_COLOR vec3 overlay = ( luminance < 0.5 )
		? 2.0 * luminance * tint
		: vec3( 1.0 ) - 2.0 * ( 1.0 - luminance ) * ( vec3( 1.0 ) - tint );
	P_COLOR vec3 rgb = mix( texColor.rgb, overlay * texColor.a, v_UserData.a );
	return KorvelColorScale( vec4( rgb, texColor.a ) );
}
]]

return kernel
