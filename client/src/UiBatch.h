#pragma once
// Batched 2D drawing: rectangles (plain, rounded, round, rings), pie fills and glyph runs, in screen
// pixels or in any plane given by a matrix (world-space canvases and texts use the same batch).
#include <optional>
#include <vector>

#include "Gl.h"
#include "client/Font.h"
#include "engine/Math.h"
#include "engine/UIRect.h"

namespace ew::client {

enum class Shape { Solid = 0, Glyph = 1, Rounded = 2, Ellipse = 3, Ring = 4, SoftDot = 5, Streak = 6 };

class UiBatch {
  public:
    bool Init(const FontAtlas& font, std::string* error);
    void Shutdown();

    // Starts a batch drawn with `mvp` (screen: an orthographic projection of the window's pixels).
    void Begin(const Matrix4x4& mvp, int screenHeight);
    // Scissor clip in screen pixels (bottom-left origin), or none. Flushes when it changes.
    void SetClip(std::optional<Rect> clip);
    void AddRect(const Rect& r, Color c, Shape shape = Shape::Solid, float radius = 0);
    // A pie of `amount` (0..1) of the rectangle's inscribed ellipse, starting at `startDeg` (0 = up,
    // clockwise positive when clockwise).
    void AddPie(const Rect& r, Color c, float amount, float startDeg, bool clockwise);
    void AddText(const TextLayout& layout, Vector2 origin, float alpha = 1);
    void AddTriangle(Vector2 a, Vector2 b, Vector2 c, Color col);
    // A quad with corners in the batch's 3D space (bottom-left, bottom-right, top-right, top-left).
    // `radius`: the ring's width as a fraction of the quad's half size (Shape::Ring).
    void AddQuad3D(const Vector3 corners[4], Color c, Shape shape, float radius = 0);
    // A triangle of such a quad's picture: its points in 3D and where they lie in the quad (-1..1).
    void AddTriangle3D(const Vector3 points[3], const Vector2 local[3], Color c, Shape shape,
                       float radius = 0);
    void End();

    const FontAtlas* font() const { return font_; }

  private:
    struct V {
        float x, y, z;
        float u, v;
        float r, g, b, a;
        float kind, radius, lx, ly, hw, hh;
    };
    void Flush();
    // The program for a batch of one shape kind (-1: of several kinds), built when first needed.
    GLuint ProgramFor(int kind);
    void Push(float x, float y, float z, float u, float v, Color c, Shape s, float radius, float lx, float ly,
              float hw, float hh);

    const FontAtlas* font_ = nullptr;
    GLuint prog_ = 0, vao_ = 0, vbo_ = 0, tex_ = 0;
    static constexpr int kKinds = 7;  // the kinds of Shape
    GLuint kindProgs_[kKinds] = {};
    int kind_ = -1;  // the one kind of the vertices waiting, or -1
    std::vector<V> verts_;
    std::optional<Rect> clip_;
    int screenHeight_ = 0;
    Matrix4x4 mvp_ = Matrix4x4::identity();
};

}  // namespace ew::client
