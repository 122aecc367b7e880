local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "polkaDots"

kernel.vertexData =
{
	{
		name = "numPixels",
		default = 4,
		min = 4,
		max = 99999,
		index = 0,
	},
	{
		name = "dotRadius",
		default = 1,
		min = 0,
		max = 1,
		index = 1,
	},
	{
		name = "aspectRatio",
		default = 1,
		min = 0,
		max = 99999,
		index = 2,
	},
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV vec2 block = max( v_UserData.x * u_TexelSize.zw * vec2( v_UserData.z, 1.0 ), vec2( 0.000001 ) );
	P_UV vec2 centre = block * ( floor( texCoord / block ) + 0.5 );
	P_UV float dist = length( ( texCoord - centre ) / block );
	P_UV float radius = v_UserData.y * 0.5;
	if ( dist > radius || radius <= 0.0 )
	{
		return vec4( 0.0 );
	}
	P_COLOR float brightness = 1.0 - pow( 2.0, -10.0 * ( 1.0 - dist / radius ) );
	return KorvelColorScale( texture2D( u_FillSampler0, centre ) * brightness );
}
]]

return kernel
