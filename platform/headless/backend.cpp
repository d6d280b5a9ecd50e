namespace engine::headless {}
