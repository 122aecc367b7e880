local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "crosshatch"

kernel.vertexData =
{
	{
		name = "grain",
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
	P_COLOR float luminance = dot( texColor.rgb, vec3( 0.2125, 0.7154, 0.0721 ) );
	P_DEFAULT float grain = floor( v_UserData.x );
	P_DEFAULT float x = gl_FragCoord.x;
	P_DEFAULT float y = gl_FragCoord.y;

	bool line = false;
	if ( luminance < 1.00 && mod( x + y, grain ) < 1.0 ) line = true;
	if ( luminance < 0.75 && mod( x - y, grain ) < 1.0 ) line = true;
	if ( luminance < 0.50 && mod( x + y - 5.0, grain ) < 1.0 ) line = true;
	if ( luminance < 0.25 && mod( x - y - 5.0, grain ) < 1.0 ) line = true;

	return line ? v_ColorScale : vec4( 0.0 );
}
]]

return kernel
