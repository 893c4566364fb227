/*
 * Collects shapes and glyphs as plain triangles and draws them with as few GL calls as it can. The
 * Add methods feed Push, which also tracks whether the waiting vertices share one shape kind;
 * Flush uses that to choose a shader program, uploads the vertices and draws them in the order
 * added. Init must succeed first, and each batch runs from Begin to End, with a flush in between
 * only when the clip changes. Shapes are not tessellated: the fragment shader cuts them out of
 * quads using each vertex's local position and half size.
 */
#include "UiBatch.h"

#include <cmath>
#include <string>

namespace ew::client {

namespace {
// The attribute locations must match the pointers set in Init. The shape is flat so that the kind
// is not interpolated, which works because all vertices of a triangle carry the same kind and
// radius.
const char* kVs = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_shape;   // kind, radius
layout(location = 4) in vec4 a_local;   // offset from the centre, half size
uniform mat4 u_mvp;
out vec2 v_uv;
out vec4 v_color;
flat out vec2 v_shape;
out vec4 v_local;
void main() {
    v_uv = a_uv; v_color = a_color; v_shape = a_shape; v_local = a_local;
    gl_Position = u_mvp * vec4(a_pos, 1.0);
}
)";
// Compiled once with the shape's kind left to each quad (KIND -1) and once per kind for batches of one
// kind only (particles, contact shadows, text): a software rasterizer runs every branch of the shapes for
// every pixel unless the kind is known when the program is built.
const char* kFsBody = R"(
in vec2 v_uv;
in vec4 v_color;
flat in vec2 v_shape;
in vec4 v_local;
uniform sampler2D u_font;
out vec4 o_color;
float cover(float d) {           // d: signed distance, negative inside
    float w = max(fwidth(d), 1e-4);
    return clamp(0.5 - d / w, 0.0, 1.0);
}
void main() {
    int kind = KIND < 0 ? int(v_shape.x + 0.5) : KIND;
    float a = 1.0;
    vec2 p = v_local.xy, h = v_local.zw;
    if (kind == 1) {
        a = texture(u_font, v_uv).r;
    } else if (kind == 2) {
        float r = min(v_shape.y, min(h.x, h.y));
        vec2 q = abs(p) - h + vec2(r);
        float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
        a = cover(d);
    } else if (kind == 3 || kind == 4) {
        vec2 n = p / max(h, vec2(1e-4));
        float len = length(n);
        float d = (len - 1.0) * min(h.x, h.y);
        a = cover(d);
        if (kind == 4) a *= 1.0 - cover(d + v_shape.y);
    } else if (kind == 5) {
        float len = length(p);
        a = clamp(1.0 - len, 0.0, 1.0);
        a = a * a;
    } else if (kind == 6) {
        a = clamp(1.0 - abs(p.x), 0.0, 1.0) * clamp(1.0 - abs(p.y) * 0.6, 0.0, 1.0);
    }
    o_color = vec4(v_color.rgb, v_color.a * a);
    if (o_color.a <= 0.002) discard;
}
)";

// GLSL wants #version before everything else, so the KIND define goes between it and the shared
// body.
std::string FragmentSource(int kind) {
    return "#version 330 core\n#define KIND " + std::to_string(kind) + "\n" + kFsBody;
}
}  // namespace

GLuint UiBatch::ProgramFor(int kind) {
    // A reference to the cache slot, so the assignments below store the program; 0 means not built
    // yet. After a failed build the slot holds prog_ itself, which avoids compiling again at every
    // flush.
    GLuint& p = kind >= 0 && kind < kKinds ? kindProgs_[kind] : prog_;
    if (!p) {
        std::string why;
        p = gl::Program(kVs, FragmentSource(kind >= 0 && kind < kKinds ? kind : -1).c_str(), &why);
        if (!p) p = prog_;  // a kind's own program that does not build: the general one draws it
    }
    return p;
}

bool UiBatch::Init(const FontAtlas& font, std::string* error) {
    // Only the address is kept, so the atlas must outlive this batch.
    font_ = &font;
    prog_ = gl::Program(kVs, FragmentSource(-1).c_str(), error);
    if (!prog_) return false;
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // V is 15 floats, 60 bytes, and the attributes begin at bytes 0, 12, 20, 36 and 44. Each
    // pointer reads several neighbouring fields, so reordering V's members breaks the drawing
    // unless these calls change too.
    GLsizei stride = sizeof(V);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(V, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(V, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(V, r)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(V, kind)));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(V, lx)));
    glBindVertexArray(0);

    glGenTextures(1, &tex_);
    glBindTexture(GL_TEXTURE_2D, tex_);
    // Rows of the one-byte-per-pixel atlas are tightly packed; with GL's default alignment of 4, a
    // width that is not a multiple of 4 would be read skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, font.width(), font.height(), 0, GL_RED, GL_UNSIGNED_BYTE,
                 font.pixels().data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Sampling stops at an eighth of the atlas size, since in smaller levels neighbouring glyphs
    // would run into each other.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 3);
    return true;
}

void UiBatch::Shutdown() {
    if (prog_) glDeleteProgram(prog_);
    for (GLuint& p : kindProgs_) {
        // A slot may hold prog_ as its fallback, which is already deleted above, so prog_ must
        // keep its value until this loop is done.
        if (p && p != prog_) glDeleteProgram(p);
        p = 0;
    }
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (tex_) glDeleteTextures(1, &tex_);
    prog_ = vao_ = vbo_ = tex_ = 0;
}

void UiBatch::Begin(const Matrix4x4& mvp, int screenHeight) {
    mvp_ = mvp;
    screenHeight_ = screenHeight;
    // Vertices not yet drawn are discarded, so a previous batch has to be closed with End.
    verts_.clear();
    clip_.reset();
    glDisable(GL_SCISSOR_TEST);
}

void UiBatch::SetClip(std::optional<Rect> clip) {
    if (clip == clip_) return;
    // Waiting vertices belong to the old clip and must be drawn before the scissor changes.
    // Setting an equal clip returns above and keeps the batch whole.
    Flush();
    clip_ = clip;
    if (clip_) {
        glEnable(GL_SCISSOR_TEST);
        // The origin is rounded down and the size up: 10.5 with width 20.2 becomes 10 and 21.
        // Negative sizes become 0, which clips everything, because glScissor rejects them.
        glScissor(static_cast<GLint>(std::floor(clip_->x)), static_cast<GLint>(std::floor(clip_->y)),
                  static_cast<GLsizei>(std::ceil(std::max(0.0f, clip_->width))),
                  static_cast<GLsizei>(std::ceil(std::max(0.0f, clip_->height))));
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

void UiBatch::Push(float x, float y, float z, float u, float v, Color c, Shape s, float radius, float lx,
                   float ly, float hw, float hh) {
    // The first vertex sets the batch's kind and a different one turns it to -1, which matches no
    // Shape and so lasts until the next flush.
    if (verts_.empty())
        kind_ = static_cast<int>(s);
    else if (kind_ != static_cast<int>(s))
        kind_ = -1;
    verts_.push_back({x, y, z, u, v, c.r, c.g, c.b, c.a, static_cast<float>(s), radius, lx, ly, hw, hh});
}

void UiBatch::AddRect(const Rect& r, Color c, Shape shape, float radius) {
    if (r.width <= 0 || r.height <= 0 || c.a <= 0) return;
    // Local positions are in the rectangle's own units, so on screen the radius is in pixels: a
    // 100x40 rectangle runs from (-50, -20) to (50, 20).
    float hw = r.width * 0.5f, hh = r.height * 0.5f;
    float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    Push(x0, y0, 0, 0, 0, c, shape, radius, -hw, -hh, hw, hh);
    Push(x1, y0, 0, 0, 0, c, shape, radius, hw, -hh, hw, hh);
    Push(x1, y1, 0, 0, 0, c, shape, radius, hw, hh, hw, hh);
    Push(x0, y0, 0, 0, 0, c, shape, radius, -hw, -hh, hw, hh);
    Push(x1, y1, 0, 0, 0, c, shape, radius, hw, hh, hw, hh);
    Push(x0, y1, 0, 0, 0, c, shape, radius, -hw, hh, hw, hh);
}

void UiBatch::AddQuad3D(const Vector3 q[4], Color c, Shape shape, float radius) {
    const int order[6] = {0, 1, 2, 0, 2, 3};
    const float lx[4] = {-1, 1, 1, -1}, ly[4] = {-1, -1, 1, 1};
    // Local positions run from -1 to 1 with half size 1, whatever the quad's real size, which
    // makes the radius a fraction here.
    for (int i : order) Push(q[i].x, q[i].y, q[i].z, 0, 0, c, shape, radius, lx[i], ly[i], 1, 1);
}

void UiBatch::AddTriangle3D(const Vector3 points[3], const Vector2 local[3], Color c, Shape shape,
                            float radius) {
    // The caller's local points select the part of the shape to show, so a quad cut into pieces
    // still shows one continuous picture.
    for (int i = 0; i < 3; ++i)
        Push(points[i].x, points[i].y, points[i].z, 0, 0, c, shape, radius, local[i].x, local[i].y, 1, 1);
}

void UiBatch::AddTriangle(Vector2 a, Vector2 b, Vector2 c, Color col) {
    for (Vector2 p : {a, b, c}) Push(p.x, p.y, 0, 0, 0, col, Shape::Solid, 0, 0, 0, 1, 1);
}

void UiBatch::AddPie(const Rect& r, Color c, float amount, float startDeg, bool clockwise) {
    if (amount <= 0 || c.a <= 0) return;
    amount = std::min(amount, 1.0f);
    Vector2 ctr = r.center();
    float rx = r.width * 0.5f, ry = r.height * 0.5f;
    // A full pie takes 64 triangles and a quarter 16, with at least 3 for thin slices.
    int segs = std::max(3, static_cast<int>(64 * amount));
    float start = startDeg * Mathf::Deg2Rad, sweep = amount * 2 * Mathf::PI * (clockwise ? 1 : -1);
    auto at = [&](float t) {
        // A clockwise quarter from 0 degrees ends at sine 1 and cosine 0, the middle of the right
        // edge.
        float ang = start + sweep * t;
        // 0 rad points up; clockwise on screen is +x from up.
        return Vector2(ctr.x + std::sin(ang) * rx, ctr.y + std::cos(ang) * ry);
    };
    for (int i = 0; i < segs; ++i)
        AddTriangle(ctr, at(static_cast<float>(i) / segs), at(static_cast<float>(i + 1) / segs), c);
}

void UiBatch::AddText(const TextLayout& layout, Vector2 o, float alpha) {
    for (const GlyphQuad& q : layout.quads) {
        Color c = q.color;
        c.a *= alpha;
        if (c.a <= 0) continue;
        float x0 = o.x + q.x0, x1 = o.x + q.x1, y0 = o.y + q.y0, y1 = o.y + q.y1, sk = q.skew;
        if (q.sprite) {
            // The inline picture of the room list: a padlock (shackle ring over a rounded body).
            float s = std::min(x1 - x0, y1 - y0);
            // The body is added after the ring and covers its lower part: with s = 20 the ring
            // spans 7.6 to 19.6 in height and the body 0 to 11.6.
            AddRect(Rect(x0 + s * 0.2f, y0 + s * 0.38f, s * 0.6f, s * 0.6f), c, Shape::Ring, s * 0.12f);
            AddRect(Rect(x0 + s * 0.08f, y0, s * 0.84f, s * 0.58f), c, Shape::Rounded, s * 0.1f);
            continue;
        }
        // Texture v runs down the atlas while y runs up: the top edge samples v0.
        Push(x0, y0, 0, q.u0, q.v1, c, Shape::Glyph, 0, 0, 0, 1, 1);
        Push(x1, y0, 0, q.u1, q.v1, c, Shape::Glyph, 0, 0, 0, 1, 1);
        // Only the top corners move by the skew, which slants the glyph while its base stays put.
        Push(x1 + sk, y1, 0, q.u1, q.v0, c, Shape::Glyph, 0, 0, 0, 1, 1);
        Push(x0, y0, 0, q.u0, q.v1, c, Shape::Glyph, 0, 0, 0, 1, 1);
        Push(x1 + sk, y1, 0, q.u1, q.v0, c, Shape::Glyph, 0, 0, 0, 1, 1);
        Push(x0 + sk, y1, 0, q.u0, q.v0, c, Shape::Glyph, 0, 0, 0, 1, 1);
    }
}

// Draws what is waiting with the current matrix and scissor. Blending and depth state are left as
// the caller set them, and the shapes' soft edges need alpha blending.
void UiBatch::Flush() {
    if (verts_.empty()) return;
    const GLuint prog = ProgramFor(kind_);
    glUseProgram(prog);
    gl::SetMat4(prog, "u_mvp", mvp_);
    glUniform1i(glGetUniformLocation(prog, "u_font"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts_.size() * sizeof(V)), verts_.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts_.size()));
    glBindVertexArray(0);
    verts_.clear();
}

void UiBatch::End() {
    // Must come before the scissor is switched off, or the last vertices would be drawn unclipped.
    Flush();
    if (clip_) glDisable(GL_SCISSOR_TEST);
    clip_.reset();
}

}  // namespace ew::client
