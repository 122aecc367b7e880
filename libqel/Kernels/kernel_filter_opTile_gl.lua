local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "opTile"

kernel.vertexData =
{
	{
		name = "numPixels",
		default = 8,
		min = 0,
		max = 99999,
		index = 0,
	},
	{
		name = "angle",
		default = 0,
		min = 0,
		max = 360,
		index = 1,
	},
	{
		name = "scale",
		default = 2.8,
		min = 0,
		max = 99999,
		index = 2,
	},
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_DEFAULT float a = radians( v_UserData.y );
	P_DEFAULT mat2 rotate = mat2( cos( a ), sin( a ), -sin( a ), cos( a ) );
	P_DEFAULT mat2 unrotate = mat2( cos( a ), -sin( a ), sin( a ), cos( a ) );
	P_DEFAULT vec2 tile = max( v_UserData.x * u_TexelSize.zw, vec2( 0.000001 ) );
	P_DEFAULT vec2 p = rotate * ( texCoord - 0.5 );
	P_DEFAULT vec2 centre = tile * ( floor( p / tile ) + 0.5 );
	P_DEFAULT vec2 q = centre + ( p - centre ) * v_UserData.z;
	return KorvelColorScale( texture2D( u_FillSampler0, unrotate * q + 0.5 ) );
}
]]

return kernel
