// qel.test.faulty: two modules that fail on purpose, for the host's tests.
//
//   0 "test;faulty;square_then_throw"  publishes a white square (mesh) and
//     throws from compute on the frame given by "fail_at_frame" (0-based).
//   1 "test;faulty;render_then_throw"  a render-kind module that draws a
//     square and throws from render_output on "fail_at_frame".
//
// Whatever a module allocates is freed in release_resources, as the host
// destroys modules through their base part only.
#include <GL/gl.h>

#include <stdexcept>
#include <string>

#include "number.h"
#include "plugin_entry.h"

namespace {

class square_then_throw : public qel_module {
public:
    // Both pointers are set in declare_parameters and refer to parameters held in the host's
    // lists, so compute must not run before it.
    qel_param_float* fail_at = nullptr;
    qel_param_mesh* mesh_output = nullptr;
    qel_mesh mesh;
    int frame = 0;

    void describe(qel_module_description& info) override {
        info.module_path = "test;faulty;square_then_throw";
        info.description_text = "";
        info.input_spec = "fail_at_frame:float";
        info.output_spec = "mesh:mesh";
        info.component_kind = "mesh:small";
    }
    void declare_parameters(qel_param_list& in, qel_param_list& out) override {
        declared = true;
        fail_at = create_parameter_as<qel_param_float>(in, "fail_at_frame");
        // With the default of 3, frames 0, 1 and 2 succeed and the fourth call throws.
        fail_at->set(3.0f, 0);
        mesh_output = create_parameter_as<qel_param_mesh>(out, "mesh");
        // Publishes the still empty mesh at once, so the output names a record even before the
        // first compute.
        mesh_output->set(mesh, 0);
    }
    void compute() override {
        // Tested before the counter moves and before the mesh is touched: the last good square
        // stays in place, and further calls throw again while the input is unchanged. The input is
        // truncated, so 3.7 also means frame 3.
        if (frame == truncate_to_int32(fail_at->get(0)))
            throw std::runtime_error("deliberate failure at frame " + std::to_string(frame));
        ++frame;
        qel_mesh_content& m = *mesh.content;
        // Only the counts are reset, so the storage is used again and the square does not pile up
        // from frame to frame.
        m.vertices.count = 0;
        m.faces.count = 0;
        const vector3 corners[4] = {{-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}, {-0.5f, 0, -0.5f}};
        for (const vector3& c : corners) m.vertices.push_back(c);
        // The two triangles share the diagonal from corner 0 to corner 2.
        m.faces.push_back({0, 1, 2});
        m.faces.push_back({0, 2, 3});
        mesh_output->set(mesh, 0);
    }
    void release_resources() override { release_mesh_content(mesh); }
};

class render_then_throw : public qel_module {
public:
    qel_param_float* fail_at = nullptr;
    qel_param_render* render_out = nullptr;
    int frame = 0;

    void describe(qel_module_description& info) override {
        info.module_path = "test;faulty;render_then_throw";
        info.input_spec = "fail_at_frame:float";
        info.output_spec = "render_out:render";
        info.component_kind = "render";
    }
    void declare_parameters(qel_param_list& in, qel_param_list& out) override {
        declared = true;
        fail_at = create_parameter_as<qel_param_float>(in, "fail_at_frame");
        fail_at->set(3.0f, 0);
        render_out = create_parameter_as<qel_param_render>(out, "render_out");
        render_out->set(0, 0);
    }
    void render_output() override {
        glBegin(GL_QUADS);
        glVertex3f(-0.5f, 0, 0.5f);
        glVertex3f(0.5f, 0, 0.5f);
        glVertex3f(0.5f, 0, -0.5f);
        glVertex3f(-0.5f, 0, -0.5f);
        glEnd();
        // Comes after glEnd, so the exception does not leave OpenGL inside an open glBegin. The
        // square of the failing frame has been issued by then, unlike in square_then_throw, which
        // fails before building anything.
        if (frame == truncate_to_int32(fail_at->get(0)))
            throw std::runtime_error("deliberate failure while drawing frame " + std::to_string(frame));
        ++frame;
        render_out->set(0, 0);
    }
};

}  // namespace

QEL_PLUGIN_EXPORT int get_num_modules() { return 2; }

// Valid indices are 0 and 1, matching the 2 from get_num_modules; others give a null pointer. The
// module is made with new and passes to the caller.
QEL_PLUGIN_EXPORT qel_module* create_new_module(int index) {
    if (index == 0) return new square_then_throw;
    if (index == 1) return new render_then_throw;
    return nullptr;
}
