local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "sharpenLuminance"

kernel.vertexData =
{
	{
		name = "sharpness",
		default = 0,
		min = 0,
		max = 1,
		index = 0,
	},
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 texColor = texture2D( u_FillSampler0, texCoord );
	P_DEFAULT float k = 10.0 + 40.0 * v_UserData.x;
	P_DEFAULT vec3 ahead = texture2D( u_FillSampler0, texCoord + 0.0001 ).rgb;
	P_DEFAULT vec3 behind = texture2D( u_FillSampler0, texCoord - 0.0001 ).rgb;
	return vec4( texColor.rgb - ahead * k + behind * k, texColor.a );
}
]]

return kernel
