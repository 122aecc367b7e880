local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "straighten"

kernel.vertexData =
{
	{
		name = "width",
		default = 1,
		min = 1,
		max = 99999,
		index = 0,
	},
	{
		name = "height",
		default = 1,
		min = 1,
		max = 99999,
		index = 1,
	},
	{
		name = "angle",
		default = 0,
		min = 0,
		max = 360,
		index = 2,
	},
}

kernel.vertex =
[[
P_POSITION vec2 VertexKernel( P_POSITION vec2 position )
{
	P_DEFAULT float a = radians( a_UserData.z );
	P_DEFAULT vec2 size = max( a_UserData.xy, vec2( 0.0001 ) );
	P_DEFAULT float ratio = max( size.x / size.y, size.y / size.x );

	// Shrink so that the turned image still covers the whole rectangle.
	P_DEFAULT float scale = 1.0 / ( abs( cos( a ) ) + ratio * abs( sin( a ) ) );
	P_DEFAULT vec2 p = ( a_TexCoord.xy - 0.5 ) * size;
	p = mat2( cos( a ), sin( a ), -sin( a ), cos( a ) ) * p * scale;
	v_TexCoord = p / size + 0.5;
	return position;
}
]]

return kernel
