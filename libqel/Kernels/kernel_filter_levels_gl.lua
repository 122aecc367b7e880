local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "levels"

kernel.vertexData =
{
	{
		name = "white",
		default = 0.8431372549019608,
		min = 0,
		max = 255,
		index = 0,
	},
	{
		name = "black",
		default = 0.5647058823529412,
		min = 0,
		max = 255,
		index = 1,
	},
	{
		name = "gamma",
		default = 1.06,
		min = 0,
		max = 1,
		index = 2,
	},
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 texColor = texture2D( u_FillSampler0, texCoord );
	P_DEFAULT float white = v_UserData.x;
	P_DEFAULT float black = v_UserData.y;
	P_DEFAULT float range = white - black;
	if ( abs( range ) < 0.0001 )
	{
		range = 0.0001;
	}
	P_DEFAULT vec3 v = clamp( ( texColor.rgb - vec3( black ) ) / range, 0.0, 1.0 );
	v = pow( v, vec3( 1.0 / max( v_UserData.z, 0.0001 ) ) );
	return vec4( v, texColor.a );
}
]]

return kernel
