// The view tests' fixture with the program's tools installed in the view
// (the factory is put back at the end), and the scripted input the tool
// tests share.
#pragma once

#include <memory>

#include "map/view/view_objects.h"
#include "platform/win32/input.h"
#include "tests/map/view/view_fixture.h"

namespace tools_test {

class tools_fixture : public view_test::view_fixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // The effective tool's id (0 without one).
    int effective() const;
    // A press, moves through the points and a release of the left (or
    // right) button, queued and then handled.
    void drag(std::initializer_list<POINT> path, bool right = false);
    void press(int x, int y, bool right = false);
    void release(int x, int y, bool right = false);
    void move(int x, int y);
    // The visible area moved to a quarter of the grid in its middle.
    void zoom_to_quarter();
    template <class T>
    T* tool(int id) const {
        return dynamic_cast<T*>(view->GetTool(id));
    }

private:
    std::shared_ptr<IVLViewObjectFactory> previous_;
};

}  // namespace tools_test
