/*
 * Creates the process's GLUT window on the first call and reuses its id afterwards. Every call
 * then selects that window and resets viewport, matrices, buffers and pixel alignments, so one
 * test's changes to these don't reach the next.
 */
#include "tests/support/glWindow.h"

#include <GL/freeglut.h>
#include <GL/gl.h>

#include <initializer_list>

void useGlWindow() {
    static int window = 0;
    if (window == 0) {
        int argc = 1;
        char name[] = "gl_tests";
        char* argv[] = {name, nullptr};
        glutInit(&argc, argv);
        glutInitDisplayMode(GLUT_DOUBLE | GLUT_DEPTH | GLUT_STENCIL);
        glutInitWindowSize(kGlWindowWidth, kGlWindowHeight);
        glutInitWindowPosition(0, 0);
        window = glutCreateWindow("gl_tests");
    }
    glutSetWindow(window);
    glViewport(0, 0, kGlWindowWidth, kGlWindowHeight);
    for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE}) {
        glMatrixMode(mode);
        glLoadIdentity();
    }
    // The loop ends on GL_TEXTURE, so the modelview matrix has to be selected again.
    glMatrixMode(GL_MODELVIEW);
    glReadBuffer(GL_BACK);
    glDrawBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}
