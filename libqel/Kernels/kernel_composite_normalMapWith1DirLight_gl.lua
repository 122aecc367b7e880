local kernel = {}

kernel.language = "glsl"
kernel.category = "composite"
kernel.name = "normalMapWith1DirLight"

kernel.uniformData =
{
	{
		name = "dirLightColor",
		type = "vec4",
		default = { 1, 1, 1, 1 },
		min = { 0, 0, 0, 0 },
		max = { 1, 1, 1, 1 },
		index = 0,
	},
	{
		name = "dirLightDirection",
		type = "vec3",
		default = { 1, 0, 0 },
		min = { 0, 0, 0 },
		max = { 1, 1, 1 },
		index = 1,
	},
	{
		name = "ambientLightIntensity",
		type = "scalar",
		default = 0,
		min = 0,
		max = 1,
		index = 2,
	},
}

kernel.fragment =
[[
uniform P_COLOR vec4 u_UserData0;
uniform P_NORMAL vec3 u_UserData1;
uniform P_COLOR float u_UserData2;

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 texColor = texture2D( u_FillSampler0, texCoord );
	P_NORMAL vec3 normal = normalize( texture2D( u_FillSampler1, texCoord ).rgb * 2.0 - 1.0 );
	P_NORMAL vec3 direction = normalize( u_UserData1 );
	P_COLOR float diffuse = max( dot( direction, normal ), 0.0 );
	P_COLOR vec3 light = u_UserData0.rgb * u_UserData0.a * ( diffuse + u_UserData2 );
	return KorvelColorScale( vec4( texColor.rgb * light, texColor.a ) );
}
]]

return kernel
