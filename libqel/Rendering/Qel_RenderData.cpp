/*
 * Dumps one draw's state to the rendering log as indented text: blend settings, resource pointers,
 * then the vertices of the geometry. It reads through fGeometry but changes nothing, so it can be
 * called at any point where that pointer is null or still valid.
 */
#include "Qel_RenderData.hpp"

#include "Qel_Geometry.hpp"
#include "Qel_RenderLog.hpp"

namespace Qel
{

void RenderData::Log(const char* tag) const
{
    using RenderLog::Printf;
    Printf("RenderData(%p) (%s)\n", static_cast<const void*>(this), tag ? tag : "");
    Printf("{\n");
    Printf("\tblendColor [src,dst] = [%s,%s]\n", BlendMode::StringForParam(fBlendMode.fSrcColor),
           BlendMode::StringForParam(fBlendMode.fDstColor));
    Printf("\tblendAlpha [src,dst] = [%s,%s]\n", BlendMode::StringForParam(fBlendMode.fSrcAlpha),
           BlendMode::StringForParam(fBlendMode.fDstAlpha));
    Printf("\tblendEq =   %s\n", RenderTypes::StringForBlendEquation(fBlendEquation));
    Printf("\tprogram = %p\n", static_cast<const void*>(fProgram));
    Printf("\tfillTex0 = %p\n", static_cast<const void*>(fFillTexture0));
    Printf("\tfillTex1 = %p\n", static_cast<const void*>(fFillTexture1));
    Printf("\tmaskTex = %p\n", static_cast<const void*>(fMaskTexture));
    Printf("\tmaskUniform = %p\n", static_cast<const void*>(fMaskUniform));
    // A null geometry counts as zero vertices, so the dump still prints its header and closing
    // brace.
    std::uint32_t count = fGeometry ? fGeometry->GetVerticesUsed() : 0;
    Printf("\tgeometry: numVertices(%d)\n", static_cast<int>(count));
    const Geometry::Vertex* vertices = fGeometry ? fGeometry->GetVertexData() : nullptr;
    // The pointer is tested along with the count, so a geometry that reports vertices but returns
    // no data prints none.
    for (std::uint32_t i = 0; vertices && i < count; ++i)
    {
        const Geometry::Vertex& v = vertices[i];
        Printf("\t[%d] = {\n", static_cast<int>(i));
        Printf("\t\t(x,y,z) =       (%g,%g,%g)\n", v.x, v.y, v.z);
        Printf("\t\t(u,v,q) =       (%g,%g,%g)\n", v.u, v.v, v.q);
        Printf("\t\t(rs,gs,bs,as) = (%02x,%02x,%02x,%02x)\n", v.rs, v.gs, v.bs, v.as);
        Printf("\t\t(ux,uy,uz,uw) = (%g,%g,%g,%g)\n", v.ux, v.uy, v.uz, v.uw);
        Printf("\t}\n");
    }
    Printf("}\n");
}

} // namespace Qel
