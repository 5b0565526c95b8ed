/*
 * Examines one plug-in file and returns its problems as lines of text. The exported symbols are
 * read first; if both entry points are there, run_in_child() is used once to count the modules and
 * then once per module to take it through its whole life, so that a crash or hang in one is
 * reported and the rest are still examined. Children report through a child_channel: steps say
 * where they were, problems become lines, and facts carry the data ("path ...", "described N")
 * that the parent needs for checks across modules.
 */
#include "core/plugin_validation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <set>

#include "core/catalog.h"
#include "core/declaration_check.h"
#include "core/library_reference.h"
#include "core/module_instance.h"
#include "core/parameter_values.h"
#include "core/plugin_library.h"
#include "core/text.h"

namespace qel_host {

namespace {

// check_exports() filters the extra exports by indices 0 and 1, so a further entry point added
// here must be added to that filter too.
constexpr const char* entry_points[] = {"get_num_modules", "create_new_module"};
// Extra exports named in full in the one line that reports them.
constexpr size_t named_extra_exports = 6;

// ---- reading the file ---------------------------------------------------

// Adds the problems of the file's exports; false when it cannot be loaded
// as a module library at all (not a shared object, or an entry point missing).
bool check_exports(const std::string& path, std::vector<std::string>& problems) {
    const elf_exports exports = read_exported_symbols(path);
    if (!exports.problem.empty()) {
        problems.push_back(exports.problem);
        return false;
    }
    bool loadable = true;
    for (const char* entry : entry_points) {
        bool found = false;
        for (const exported_symbol& s : exports.symbols) {
            if (s.name != entry) continue;
            found = true;
            if (!s.is_function) problems.push_back(std::string("exports ") + entry + " but not as a function");
        }
        if (found) continue;
        // The loop goes on after a miss, so a file lacking both entry points gets a line for each
        // in one run.
        loadable = false;
        problems.push_back(std::string("does not export ") + entry +
                           " (declare it extern \"C\" with QEL_PLUGIN_EXPORT, as api/plugin_entry.h does)");
    }
    std::vector<std::string> extra;
    for (const exported_symbol& s : exports.symbols)
        if (s.name != entry_points[0] && s.name != entry_points[1]) extra.push_back(s.name);
    // Extra exports are reported but do not affect the answer: the library can still be loaded and
    // its modules examined.
    if (extra.empty()) return loadable;
    std::string line = "exports " + std::to_string(extra.size()) + " other symbol" + (extra.size() == 1 ? "" : "s") +
                       " that could bind to another library's: ";
    // With 8 extra symbols the line says 8, names the first six and ends in ", ...".
    for (size_t i = 0; i < extra.size() && i < named_extra_exports; ++i)
        line += (i ? ", " : "") + shown_text(extra[i], 0);
    if (extra.size() > named_extra_exports) line += ", ...";
    problems.push_back(line + " (build it with qel_add_plugin, which exports the two entry points only)");
    return loadable;
}

// ---- child processes ----------------------------------------------------

void add_outcome(const child_outcome& outcome, const std::string& who, std::vector<std::string>& problems) {
    for (const std::string& p : outcome.problems) problems.push_back(p);
    // The last step announced before the child died tells where it happened, as in "module 2 ...
    // in declare_parameters".
    if (!outcome.death.empty())
        problems.push_back(who + " " + outcome.death + (outcome.last_step.empty() ? "" : " in " + outcome.last_step));
    for (const std::string& printed : outcome.output)
        problems.push_back(who + " " + printed + ": a plug-in must not write to the host's output");
    if (outcome.left_a_process)
        problems.push_back(who + " left a process running that held its output open (validate ended it)");
}

// ---- one module's life --------------------------------------------------

// The library's reference file, when it has a sound one, and how lines name it.
struct reference_check {
    // Null when there is no sound reference, and the reference checks then do nothing. Otherwise
    // it points into the reading held by validate_plugin(), which has to outlive it.
    const library_reference* sentences = nullptr;
    std::string file_name;
};

// Which of the reference's modules this one is, as a fact ("described N", N
// its place among them, so that no module path has to cross the channel).
void tell_described(const module_instance& m, const reference_check& reference, child_channel& channel) {
    if (!reference.sentences) return;
    const auto& modules = reference.sentences->modules;
    const auto entry = modules.find(m.texts().module_path);
    // The place is counted from the start of the container, and check_described_modules() counts
    // the same way in the parent. The third module in the reference gives "described 2".
    if (entry != modules.end()) channel.fact("described " + std::to_string(std::distance(modules.begin(), entry)));
}

// Every parameter the reference describes for this module that it does not declare.
void check_described_parameters(const module_instance& m, const reference_check& reference, child_channel& channel) {
    if (!reference.sentences) return;
    const auto entry = reference.sentences->modules.find(m.texts().module_path);
    if (entry == reference.sentences->modules.end()) return;
    std::set<std::string> declared;
    // Inputs and outputs go into one set, so a described name is satisfied by either.
    for (const qel_param_list* list : {&m.inputs(), &m.outputs()})
        for (uint32_t i = 0; i < list->parameters.count; ++i)
            if (const qel_module_param_abs* p = list->parameters.data[i]) declared.insert(to_string(p->name));
    for (const auto& described : entry->second.parameters)
        if (!declared.count(described.first))
            channel.problem(reference.file_name + " names parameter " + in_quotes(described.first) + " of module " +
                            in_quotes(m.texts().module_path) + ", which the module does not declare");
}

// Has to run after declare() and before set_every_number_input(), which overwrites the defaults.
// Inputs of other types, such as meshes and textures, are passed over.
void check_defaults(module_instance& m, child_channel& channel) {
    const qel_param_list& inputs = m.inputs();
    for (uint32_t i = 0; i < inputs.parameters.count; ++i) {
        qel_module_param_abs* p = inputs.parameters.data[i];
        if (!p || !is_number_type(p->type_code)) continue;
        const value_summary v = summarize_value(*p);
        const std::string input = m.reference() + ": input " + in_quotes(to_string(p->name));
        if (v.what == value_summary::kind::none) {
            channel.problem(input + " has no default value (it is not valid after declare_parameters)");
            // An input that is not valid has no numbers to look at, so the finiteness test is
            // skipped.
            continue;
        }
        // One bad component is enough: a float3 of (1, NaN, 1) is reported once, with all its
        // components.
        if (std::any_of(v.numbers.begin(), v.numbers.end(), [](float f) { return !std::isfinite(f); }))
            channel.problem(input + " defaults to " + to_string(v) + ", not a finite number");
    }
}

// Gives set_number_components() exactly as many copies as the type has components, three for a
// float3, since it throws for any other number.
void set_every_number_input(module_instance& m, float value) {
    const qel_param_list& inputs = m.inputs();
    for (uint32_t i = 0; i < inputs.parameters.count; ++i) {
        qel_module_param_abs* p = inputs.parameters.data[i];
        if (p && is_number_type(p->type_code))
            set_number_components(*p, std::vector<float>(size_t(arity_of(p->type_code)), value));
    }
}

void run_frame(module_instance& m, bool draws, const std::string& step, child_channel& channel) {
    // Each step is announced before the call it describes; announced afterwards, a crash in
    // compute() would be blamed on the step before.
    channel.step("compute " + step);
    m.compute();
    if (!draws) return;
    channel.step("render_output " + step);
    m.render_output();
}

// One module's whole life, run inside a child. The order matters: the path is told as soon as the
// module exists, so the parent can name it even if a later step kills the child, and the frames
// with default inputs come before the numbers are overwritten. Problems found on the way do not
// stop the run.
void check_module(const std::string& path, const std::string& name, int index, const validation_options& options,
                  const reference_check& reference, child_channel& channel) {
    channel.step("loading the library");
    std::shared_ptr<const plugin_library> library = plugin_library::open(plugin_path(path), name);
    // Declared before the module, which is given its address, so that it outlives the module.
    qel_engine_state engine{0, 1.0f / 30.0f};
    channel.step("create_new_module(" + std::to_string(index) + ")");
    std::unique_ptr<module_instance> m = module_instance::create(library, index, &engine);
    if (m->texts().module_path.empty()) channel.problem(m->reference() + ": describe gives no module path");
    if (m->texts().component_kind.empty()) channel.problem(m->reference() + ": describe gives no component kind");
    // Sent even when the path is empty. The parent then counts the module as having told its path
    // but records no path for it.
    channel.fact("path " + m->texts().module_path);
    tell_described(*m, reference, channel);
    channel.step("declare_parameters");
    m->declare();
    const interface_check check = check_module_interface(*m);
    for (const std::string& p : check.report.problems) channel.problem(m->reference() + ": " + p);
    check_defaults(*m, channel);
    check_described_parameters(*m, reference, channel);

    // A render module is drawn only if the options can make a draw context; without one it is
    // still computed.
    const bool draws = m->texts().component_kind == "render" && options.make_draw_context;
    std::shared_ptr<void> draw_context = draws ? options.make_draw_context() : nullptr;
    for (int frame = 0; frame < options.frames; ++frame)
        run_frame(*m, draws, "with the default inputs", channel);
    const float inf = std::numeric_limits<float>::infinity();
    // Each value goes into every component of all number inputs at once, followed by a full frame.
    // Plain -1 and 0 are there for inputs used as counts, sizes or divisors.
    for (float v : {std::nanf(""), inf, -inf, FLT_MAX, -FLT_MAX, -1.0f, 0.0f}) {  // the hostile values
        set_every_number_input(*m, v);
        run_frame(*m, draws, "with every number input " + float_text(v), channel);
    }
    channel.step("release_resources");
    m->release();
    channel.step("destruction");
    // The explicit reset destroys the module while the draw context still exists. Left to the end
    // of the scope, the context would go first, being declared later.
    m.reset();
}

// ---- the library as a whole ---------------------------------------------

// How many modules the library offers, or 0 when counting them failed (the
// failure is among `problems`).
int count_modules(const std::string& path, const std::string& name, const validation_options& options,
                  std::vector<std::string>& problems) {
    // Even counting runs plug-in code, so it happens in a child and the number comes back as a
    // fact.
    const child_outcome counted = run_in_child(options, [&](child_channel& channel) {
        channel.step("loading the library");
        std::shared_ptr<const plugin_library> library = plugin_library::open(plugin_path(path), name);
        channel.step("get_num_modules");
        const int n = library->module_count();
        if (n == 0) channel.problem("get_num_modules answers 0: the library offers no module");
        if (n > max_modules_per_library)
            channel.problem("get_num_modules answers " + std::to_string(n) + ", more than any library holds (" +
                            std::to_string(max_modules_per_library) + ")");
        // Sent for unacceptable counts as well; the problem reported beside it makes the parent
        // ignore the number.
        channel.fact(std::to_string(n));
    });
    add_outcome(counted, "the library", problems);
    // A count is believed only if nothing went wrong. A library that claims too many modules
    // therefore yields 0, and none of them is run.
    if (counted.problems.empty() && counted.death.empty() && !counted.facts.empty())
        return std::stoi(counted.facts.front());
    return 0;
}

// What the modules' children told, for the checks across modules.
struct module_lives {
    std::map<std::string, std::vector<int>> indices_of_path;
    int paths_told = 0;            // modules that got as far as giving their path
    std::set<size_t> described;  // places among the reference's modules
};

// Starts a fresh child for each index, so modules cannot disturb one another, then sorts the facts
// into what the checks across modules need.
module_lives check_modules(const std::string& path, const std::string& name, int count,
                           const validation_options& options, const reference_check& reference,
                           std::vector<std::string>& problems) {
    module_lives lives;
    for (int index = 0; index < count; ++index) {
        const child_outcome life = run_in_child(options, [&](child_channel& channel) {
            check_module(path, name, index, options, reference, channel);
        });
        std::string who = "module " + std::to_string(index);
        for (const std::string& fact : life.facts) {
            // Counts an empty path too, whereas the next test needs more than the 5 characters of
            // "path ", so modules without a path are not later reported as sharing one.
            if (fact.rfind("path ", 0) == 0) ++lives.paths_told;
            if (fact.rfind("path ", 0) == 0 && fact.size() > 5) {
                lives.indices_of_path[fact.substr(5)].push_back(index);
                // Extended before add_outcome() is called, so that lines about a death or stray
                // output name the module's path as well as its index.
                who += " " + in_quotes(fact.substr(5));
            }
            // "described " is 10 characters long, so "described 12" yields place 12.
            if (fact.rfind("described ", 0) == 0) lives.described.insert(std::stoul(fact.substr(10)));
        }
        add_outcome(life, who, problems);
    }
    return lives;
}

// Modules 0 and 3 with the same path give one line, "modules 0, 3 share the module path ...".
void check_shared_paths(const module_lives& lives, std::vector<std::string>& problems) {
    for (const auto& [module_path, indices] : lives.indices_of_path) {
        if (indices.size() < 2) continue;
        std::string line = "modules";
        for (size_t i = 0; i < indices.size(); ++i) line += (i ? ", " : " ") + std::to_string(indices[i]);
        problems.push_back(line + " share the module path " + in_quotes(module_path) +
                           ": a graph could not tell them apart");
    }
}

// Every module the reference describes that no module of the library is.
// Only when every module said what it is can one be known to be missing.
void check_described_modules(const reference_check& reference, const module_lives& lives, int count,
                             std::vector<std::string>& problems) {
    // If 3 modules were counted and only 2 told their path, the third may be the one that seems
    // missing, so nothing is claimed.
    if (!reference.sentences || count == 0 || lives.paths_told < count) return;
    size_t place = 0;
    // `place` has to advance for every entry, found or not, to stay in step with the numbers sent
    // by tell_described().
    for (const auto& entry : reference.sentences->modules)
        if (!lives.described.count(place++))
            problems.push_back(reference.file_name + " names module " + in_quotes(entry.first) +
                               ", which the library does not declare");
}

}  // namespace

// Runs the stages in order, each relying on the one before: exports, count, reference file, module
// lives, then the checks across modules. An empty result means no problem was found.
std::vector<std::string> validate_plugin(const std::string& path, const validation_options& options) {
    std::vector<std::string> problems;
    // Changes `problems` in place, so it may be called only once, as the last act on either way
    // out; a second call would prefix the path twice.
    auto with_path = [&] {
        const std::string shown = shown_path(path);
        for (std::string& line : problems) line = shown + ": " + line;
        return problems;
    };
    // Only a shared object with both entry points can be loaded and counted.
    if (!check_exports(path, problems)) return with_path();

    const std::string file = std::filesystem::path(path).filename().string();
    const std::string name = file.substr(0, file.size() - (is_library_file(file) ? 3 : 0));
    const int count = count_modules(path, name, options, problems);

    const reference_reading reading = read_library_reference(reference_file_of(path));
    reference_check reference;
    reference.file_name = shown_text(std::filesystem::path(reading.file).filename().string(), 0);
    if (!reading.problem.empty()) problems.push_back(reference.file_name + " " + reading.problem);
    // A reference that is absent or faulty leaves `sentences` null, and the modules are still run
    // in full.
    if (reading.found && reading.problem.empty()) reference.sentences = &reading.sentences;

    const module_lives lives = check_modules(path, name, count, options, reference, problems);
    check_shared_paths(lives, problems);
    check_described_modules(reference, lives, count, problems);
    return with_path();
}

}  // namespace qel_host
