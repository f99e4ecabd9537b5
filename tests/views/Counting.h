#pragma once

namespace viewtest {

// A view that counts its paints, so that a test can tell whether a change was drawn.
template <class View> class Counting : public View
{
public:
    int paints = 0;

protected:
    void paintGL() override
    {
        ++paints;
        View::paintGL();
    }
};

} // namespace viewtest
