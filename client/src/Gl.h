#pragma once
// OpenGL helpers private to the client (the only header that pulls in the GL loader).
#include <epoxy/gl.h>

#include <string>

#include "engine/Matrix4x4.h"

namespace ew::client::gl {

// Compiles and links a program from vertex and fragment source; 0 (and the log in *error) on failure.
GLuint Program(const char* vertexSrc, const char* fragmentSrc, std::string* error);

inline void SetMat4(GLuint prog, const char* name, const Matrix4x4& m) {
    glUniformMatrix4fv(glGetUniformLocation(prog, name), 1, GL_FALSE, m.data());
}

}  // namespace ew::client::gl
